// The recording's audio tracks, each in a hidden audio element following the player's video (see
// AudioFollower): the engines play one audio track of a movie, and a recording has its system
// audio and its microphone on two. Only the tracks the movie has are loaded.

import { useEffect, useRef, type RefObject } from "react";

import { AudioFollower } from "../../components/audioFollower";
import { useTrackFiles } from "../../components/trackFiles";

// System audio and the microphone, the most a recording has.
const largestTrackCount = 2;

export function TrackAudio({ videoRef, moviePath }: { videoRef: RefObject<HTMLVideoElement | null>; moviePath: string }) {
  const follower = useRef<AudioFollower | null>(null);
  const elements = useRef<(HTMLAudioElement | null)[]>([]);
  const { states, urls, shown, set } = useTrackFiles(moviePath, largestTrackCount);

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
    const playable = states.flatMap((state, track) => (state === "playable" && elements.current[track] ? [elements.current[track]!] : []));
    follower.current?.setTracks(playable);
  }, [states]);

  return (
    <>
      {states.map((_, track) => shown(track) && (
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
