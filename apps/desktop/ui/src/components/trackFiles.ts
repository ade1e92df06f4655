// The audio tracks of a movie as files of their own ("…?audio=N"), for players that play each in
// an audio element of its own: the engines play one audio track of a movie. Each track is asked
// for first, which makes the back end cut it out, and an element is shown only for a track the
// movie has; per track the state is "asking" until the back end has answered, then "loading",
// "playable" (its element has read the file's header) or "none".

import { useEffect, useState } from "react";

import { audioTrackUrl, hasAudioTrack } from "../ipc";

export type TrackFileState = "asking" | "loading" | "playable" | "none";

export function useTrackFiles(moviePath: string, count: number) {
  const [states, setStates] = useState<TrackFileState[]>(() => Array(count).fill("asking"));
  const urls = Array.from({ length: count }, (_, track) => audioTrackUrl(moviePath, track));
  const set = (track: number, state: Exclude<TrackFileState, "asking">) =>
    setStates((last) => last.map((old, index) => (index === track && old !== "none" ? state : old)));

  useEffect(() => {
    let current = true;
    setStates(Array(count).fill("asking"));
    urls.forEach((url, track) => void hasAudioTrack(url).then((there) => { if (current) set(track, there ? "loading" : "none"); }));
    return () => { current = false; };
    // The addresses follow from the movie and the count alone.
  }, [moviePath, count]);

  /** Whether the track's element is shown. */
  const shown = (track: number) => states[track] === "loading" || states[track] === "playable";
  return { states, urls, shown, set };
}
