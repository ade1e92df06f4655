import type { CaptionTrack } from "../../ipc";
import { cuesAt } from "./recording";

// The cues of the moment over the picture. Cue text is shown as written, markup included, with
// its line breaks kept.
export function CaptionOverlay({ track, timeMs }: { track: CaptionTrack | null; timeMs: number }) {
  const cues = track ? cuesAt(track.cues, timeMs) : [];
  if (cues.length === 0) return null;
  return (
    <div data-caption-overlay className="pointer-events-none absolute inset-x-0 bottom-14 flex flex-col items-center gap-1">
      {cues.map((cue, index) => (
        <p key={`${cue.startMs}-${index}`} data-caption-cue
          className="max-w-[80%] whitespace-pre-line rounded-md bg-black/75 px-3 py-1 text-center text-[15px] leading-snug text-white">
          {cue.text}
        </p>
      ))}
    </div>
  );
}
