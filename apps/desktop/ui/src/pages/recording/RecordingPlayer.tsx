import { Phone } from "lucide-react";
import type { ReactNode, RefObject } from "react";

import { assetUrl, bundleFilePath, type RecordingMeta } from "../../ipc";
import { texts } from "./texts";
import { TrackAudio } from "./TrackAudio";

export interface RecordingPlayerProps {
  recording: RecordingMeta;
  videoRef: RefObject<HTMLVideoElement | null>;
  onTime(timeMs: number): void;
  children?: ReactNode;
}

// The video plays muted; every audio track of the movie is heard through TrackAudio, so that the
// system audio and the microphone play together.
export function RecordingPlayer({ recording, videoRef, onTime, children }: RecordingPlayerProps) {
  const movie = bundleFilePath(recording.bundlePath, "recording.mov");
  return (
    <div data-recording-player className="relative aspect-video w-full overflow-hidden rounded-xl bg-black">
      <video
        ref={videoRef}
        src={assetUrl(movie)}
        controls
        muted
        preload="metadata"
        className="absolute inset-0 h-full w-full"
        onTimeUpdate={(event) => onTime(event.currentTarget.currentTime * 1000)}
        onSeeked={(event) => onTime(event.currentTarget.currentTime * 1000)}
      />
      <TrackAudio videoRef={videoRef} moviePath={movie} />
      {recording.kind === "call" && (
        <div data-call-placeholder className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center gap-3">
          <Phone size={40} className="text-white/70" aria-hidden />
          <p className="text-sm text-white/70">{texts.callRecording}</p>
        </div>
      )}
      {children}
    </div>
  );
}
