// The arithmetic of the kept parts that the store and the views share. Kept parts are in order
// and do not overlap; a missing or unusable speed counts as 1.

import type { ClipSegment, TranscriptWord } from "../../ipc";

export const splitGuardMs = 100;
export const shortestPieceMs = 50;
export const fillerPaddingMs = 40;

export const speedOf = (segment: Pick<ClipSegment, "speed">) =>
  Number.isFinite(segment.speed) && segment.speed > 0 ? segment.speed : 1;

/** The index of the first kept part holding t, or -1 in a cut or outside the kept parts. */
export function segmentIndexAt(segments: readonly ClipSegment[], t: number): number {
  return segments.findIndex((segment) => segment.startMs <= t && t < segment.endMs);
}

export const keptAt = (segments: readonly ClipSegment[], t: number) => segmentIndexAt(segments, t) !== -1;

export function outputDuration(segments: readonly ClipSegment[]): number {
  return segments.reduce((total, segment) => total + (segment.endMs - segment.startMs) / speedOf(segment), 0);
}

/** Where source time t falls in the edited video. */
export function outputTimeAt(segments: readonly ClipSegment[], t: number): number {
  let total = 0;
  for (const segment of segments) {
    if (t < segment.startMs) return total;
    if (t < segment.endMs) return total + (t - segment.startMs) / speedOf(segment);
    total += (segment.endMs - segment.startMs) / speedOf(segment);
  }
  return total;
}

/** The kept parts split at the whole millisecond t; unchanged in a cut or near a part's edges. */
export function splitAt(segments: readonly ClipSegment[], t: number): ClipSegment[] {
  const index = segmentIndexAt(segments, t);
  const copy = segments.map((segment) => ({ ...segment }));
  if (index === -1) return copy;
  const segment = segments[index];
  if (t - segment.startMs < splitGuardMs || segment.endMs - t < splitGuardMs) return copy;
  copy.splice(index, 1, { ...segment, endMs: t }, { ...segment, startMs: t });
  return copy;
}

export type Range = readonly [number, number];

/** The kept parts without the given source-time ranges; pieces under 50 ms are dropped. */
export function cutRanges(segments: readonly ClipSegment[], ranges: readonly Range[]): ClipSegment[] {
  const result: ClipSegment[] = [];
  for (const segment of segments) {
    const times = [segment.startMs, segment.endMs];
    for (const [start, end] of ranges) {
      for (const boundary of [start, end]) if (boundary > segment.startMs && boundary < segment.endMs) times.push(boundary);
    }
    times.sort((a, b) => a - b);
    for (let i = 0; i + 1 < times.length; i++) {
      const [a, b] = [times[i], times[i + 1]];
      if (b - a < shortestPieceMs) continue;
      if (ranges.some(([start, end]) => a >= start && b <= end)) continue;
      const last = result.at(-1);
      if (last && last.endMs === a && last.speed === segment.speed) last.endMs = b;
      else result.push({ ...segment, startMs: a, endMs: b });
    }
  }
  return result;
}

const fillerWords: ReadonlySet<string> = new Set(["um", "umm", "uh", "uhh", "uhm", "er", "erm", "ah", "ahh", "hmm", "mm", "mhm"]);

/** A filler word is one of the set once lower-cased and stripped of everything but letters. */
export function isFillerWord(text: string): boolean {
  return fillerWords.has(text.toLowerCase().replace(/\P{L}/gu, ""));
}

/** Each filler word's range, 40 ms wider on each side, in the words' order. */
export function fillerRanges(words: readonly TranscriptWord[]): Range[] {
  return words.filter((word) => isFillerWord(word.text))
    .map((word) => [Math.max(0, word.startMs - fillerPaddingMs), word.endMs + fillerPaddingMs] as const);
}

/** Whether a word lies at least partly in a kept part. */
export const wordKept = (segments: readonly ClipSegment[], word: TranscriptWord) =>
  segments.some((segment) => word.startMs < segment.endMs && word.endMs > segment.startMs);
