// The recording's audio tracks, each in a hidden audio element following the player's video (see
// AudioFollower): the engines play one audio track of a movie, and a recording has its system
// audio and its microphone on two. Only the tracks the movie has are loaded.

import { useEffect, useRef, useState, type RefObject } from "react";

import { AudioFollower } from "../../components/audioFollower";
import { audioTrackUrl, hasAudioTrack } from "../../ipc";

// System audio and the microphone, the most a recording has.
const largestTrackCount = 2;

export function TrackAudio({ videoRef, moviePath }: { videoRef: RefObject<HTMLVideoElement | null>; moviePath: string }) {
  const follower = useRef<AudioFollower | null>(null);
  const elements = useRef<(HTMLAudioElement | null)[]>([]);
  // Per track: "asking" until the back end has said whether the movie has it, then "loading",
  // "playable" or "none".
  const [states, setStates] = useState<("asking" | "loading" | "playable" | "none")[]>(() => Array(largestTrackCount).fill("asking"));
  const urls = Array.from({ length: largestTrackCount }, (_, track) => audioTrackUrl(moviePath, track));
  const set = (track: number, state: "loading" | "playable" | "none") =>
    setStates((last) => last.map((old, index) => (index === track && old !== "none" ? state : old)));

  useEffect(() => {
    const video = videoRef.current;
    if (!video) return;
    const following = new AudioFollower(video);
    follower.current = following;
    return () => {
      following.dispose();
      follower.current = null;
    };
  }, [videoRef]);

  useEffect(() => {
    let current = true;
    urls.forEach((url, track) => void hasAudioTrack(url).then((there) => { if (current) set(track, there ? "loading" : "none"); }));
    return () => { current = false; };
    // The addresses follow from the movie alone.
  }, [moviePath]);

  useEffect(() => {
    const playable = states.flatMap((state, track) => (state === "playable" && elements.current[track] ? [elements.current[track]!] : []));
    follower.current?.setTracks(playable);
  }, [states]);

  return (
    <>
      {states.map((state, track) => (state === "loading" || state === "playable") && (
        <audio
          key={track}
          ref={(element) => { elements.current[track] = element; }}
          data-audio-track={track}
          src={urls[track]}
          preload="auto"
          hidden
          onLoadedMetadata={() => set(track, "playable")}
          onError={() => set(track, "none")}
        />
      ))}
    </>
  );
}
