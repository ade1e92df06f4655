// What the recording page works out without drawing: speaker labels, the transcript's current
// segment and search, the captions shown at a time, the languages offered for translation, and
// how far the transcript list scrolls to show a segment.

import type { CaptionCue, RecordingKind, Speaker, TranscriptSegment } from "../../ipc";
import { texts } from "./texts";

export function speakerLabel(speaker: Speaker, kind: RecordingKind): string {
  if (speaker === "you") return texts.you;
  return kind === "call" ? texts.them : texts.computer;
}

export function matchingSegments(segments: readonly TranscriptSegment[], search: string): TranscriptSegment[] {
  const wanted = search.trim().toLowerCase();
  if (wanted === "") return [...segments];
  return segments.filter((segment) => segment.text.toLowerCase().includes(wanted));
}

// A segment stays current for at least half a second, so one whose end equals its start is seen.
export function currentSegment(segments: readonly TranscriptSegment[], timeMs: number): TranscriptSegment | null {
  return segments.find((segment) => segment.startMs <= timeMs && timeMs < Math.max(segment.endMs, segment.startMs + 500)) ?? null;
}

export function cuesAt(cues: readonly CaptionCue[], timeMs: number): CaptionCue[] {
  return cues.filter((cue) => cue.startMs <= timeMs && timeMs < cue.endMs);
}

const baseOf = (code: string) => code.split("-")[0].toLowerCase();

// Languages to translate into: none sharing the transcript's base language ("en-US" offers
// neither "en-GB" nor "en"), and none that already has captions.
export function translationOffers(available: readonly string[], locale: string, existing: readonly string[]): string[] {
  const own = baseOf(locale);
  const held = new Set(existing.map((code) => code.toLowerCase()));
  return available.filter((code) => baseOf(code) !== own && !held.has(code.toLowerCase()));
}

// The least scroll that shows an item in a list: the new top, or null when it shows already.
export function scrollToShow(scrollTop: number, viewHeight: number, itemTop: number, itemHeight: number): number | null {
  if (itemTop < scrollTop) return itemTop;
  if (itemTop + itemHeight > scrollTop + viewHeight) return Math.max(0, itemTop + itemHeight - viewHeight);
  return null;
}
