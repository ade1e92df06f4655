// Which caption track the preview draws, and its cue at a source time with the progress through
// it: the track of the transcript's own language, as "en-US" or, when only that is there, "en".

import type { CaptionCue } from "../../ipc";

export function captionTrackFor(locale: string | null | undefined, languages: readonly string[]): string | null {
  if (!locale) return null;
  if (languages.includes(locale)) return locale;
  const base = locale.split(/[-_]/)[0];
  return languages.includes(base) ? base : null;
}

export function cueAt(cues: readonly CaptionCue[], ms: number): { text: string; progress: number } | null {
  const cue = cues.find((each) => each.startMs <= ms && ms < each.endMs);
  return cue ? { text: cue.text, progress: (ms - cue.startMs) / Math.max(cue.endMs - cue.startMs, 1) } : null;
}
