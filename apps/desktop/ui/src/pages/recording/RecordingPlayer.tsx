import { Phone } from "lucide-react";
import type { ReactNode, RefObject } from "react";

import { bundleFileUrl, type RecordingMeta } from "../../ipc";
import { texts } from "./texts";

interface AudioTrackList {
  length: number;
  [index: number]: { enabled: boolean };
}

// Where the engine exposes the movie's audio tracks, every one is switched on, so that the
// system audio and the microphone play together.
function enableAudioTracks(video: HTMLVideoElement) {
  const tracks = (video as HTMLVideoElement & { audioTracks?: AudioTrackList }).audioTracks;
  if (!tracks) return;
  for (let index = 0; index < tracks.length; index++) tracks[index].enabled = true;
}

export interface RecordingPlayerProps {
  recording: RecordingMeta;
  videoRef: RefObject<HTMLVideoElement | null>;
  onTime(timeMs: number): void;
  children?: ReactNode;
}

export function RecordingPlayer({ recording, videoRef, onTime, children }: RecordingPlayerProps) {
  return (
    <div data-recording-player className="relative aspect-video w-full overflow-hidden rounded-xl bg-black">
      <video
        ref={videoRef}
        src={bundleFileUrl(recording.bundlePath, "recording.mov")}
        controls
        preload="metadata"
        className="absolute inset-0 h-full w-full"
        onLoadedMetadata={(event) => enableAudioTracks(event.currentTarget)}
        onTimeUpdate={(event) => onTime(event.currentTarget.currentTime * 1000)}
        onSeeked={(event) => onTime(event.currentTarget.currentTime * 1000)}
      />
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
