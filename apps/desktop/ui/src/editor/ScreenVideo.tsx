// The preview area's picture until the compositor draws the styled frame: the recording's screen
// video as it is. It plays and pauses with the store, moves the playhead while playing, and
// follows the playhead while paused.

import { useEffect, useRef, useState } from "react";

import { bundleFileUrl } from "../ipc";
import { strings } from "../strings";
import { editorStore } from "./store";

const seekToleranceMs = 30;

export function ScreenVideo({ bundlePath }: { bundlePath: string }) {
  const video = useRef<HTMLVideoElement>(null);
  const [loaded, setLoaded] = useState(false);
  const playing = editorStore((state) => state.playing);

  useEffect(() => {
    const element = video.current;
    if (!element) return;
    if (!playing) {
      element.pause();
      return;
    }
    // A refused start (no frame yet, the media gone) leaves the store paused.
    element.play().catch(() => editorStore.getState().setPlaying(false));
    let frame = requestAnimationFrame(function follow() {
      editorStore.getState().setCurrent(element.currentTime * 1000);
      frame = requestAnimationFrame(follow);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing]);

  useEffect(() => editorStore.subscribe((state, previous) => {
    const element = video.current;
    if (!element || state.playing || Math.abs(state.currentMs - previous.currentMs) <= 1) return;
    if (Math.abs(element.currentTime * 1000 - state.currentMs) > seekToleranceMs) element.currentTime = state.currentMs / 1000;
  }), []);

  return (
    <div className="relative flex h-full w-full items-center justify-center p-6">
      <video ref={video} data-screen-video src={bundleFileUrl(bundlePath, "recording.mov")} preload="auto" playsInline
        className="max-h-full max-w-full rounded-lg shadow-lg"
        onLoadedData={() => setLoaded(true)}
        onClick={() => editorStore.getState().setPlaying(!editorStore.getState().playing)}
        onEnded={() => editorStore.getState().setPlaying(false)}
        onSeeked={(event) => {
          if (!editorStore.getState().playing) editorStore.getState().setCurrent(event.currentTarget.currentTime * 1000);
        }} />
      {!loaded && <p className="absolute text-sm text-muted">{strings.loadingRecording}</p>}
    </div>
  );
}
