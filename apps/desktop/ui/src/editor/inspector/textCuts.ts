// Cutting the recording by its text: the transcript's words as the editor shows them, the
// selection a click and a shift-click make, which words are cut or are kept filler words, and
// the cuts themselves, made through the document store.

import type { ClipSegment, Transcript } from "../../ipc";
import { toastStore } from "../../stores";
import { strings } from "../../strings";
import { cutRanges, editorStore, fillerRanges, isFillerWord, keptAt, type Range } from "../store";
import { texts } from "./texts";

export interface Word {
  startMs: number;
  endMs: number;
  text: string;
}

/**
 * Every word of the transcript, a segment without words standing as one word, sorted by start.
 * A word ending before its start is the instant at its start; a word without text is left out,
 * for it would be a button with nothing to press.
 */
export function transcriptWords(transcript: Transcript): Word[] {
  const words: Word[] = [];
  for (const segment of transcript.segments) {
    const listed = segment.words?.length ? segment.words : [segment];
    for (const { startMs, endMs, text } of listed) {
      if (typeof text !== "string" || text.trim() === "" || !Number.isFinite(startMs) || !Number.isFinite(endMs)) continue;
      words.push({ startMs, endMs: Math.max(startMs, endMs), text });
    }
  }
  return words.sort((a, b) => a.startMs - b.startMs);
}

/** Whether two lists hold the same words, in the same order. */
export function sameWords(a: readonly Word[], b: readonly Word[]): boolean {
  return a.length === b.length
    && a.every((word, i) => word.startMs === b[i].startMs && word.endMs === b[i].endMs && word.text === b[i].text);
}

/** A word is cut when its middle lies outside every kept part. */
export const wordCut = (segments: readonly ClipSegment[], word: Word) => !keptAt(segments, (word.startMs + word.endMs) / 2);

/** The filler words still in the video: one that is cut is neither shown as a filler nor removed again. */
export const keptFillers = (segments: readonly ClipSegment[], words: readonly Word[]) =>
  words.filter((word) => isFillerWord(word.text) && !wordCut(segments, word));

export interface WordSelection {
  anchor: number | null;
  extent: number | null;
}

export const noSelection: WordSelection = { anchor: null, extent: null };

/** A shift-press with an anchor moves the extent; any other press starts again from this word. */
export function pressWord(selection: WordSelection, index: number, shift: boolean): WordSelection {
  return shift && selection.anchor !== null ? { anchor: selection.anchor, extent: index } : { anchor: index, extent: null };
}

/** The first and last selected word, or null without an anchor. */
export function selectedSpan({ anchor, extent }: WordSelection): readonly [number, number] | null {
  if (anchor === null) return null;
  const other = extent ?? anchor;
  return [Math.min(anchor, other), Math.max(anchor, other)];
}

const info = (message: string) => toastStore.getState().show(message, "info");

/**
 * Cuts `ranges` out of the kept parts and reports `report`; with no ranges says there was nothing
 * to cut. A cut that would leave nothing is refused by the store, which says so. Answers whether
 * the document changed.
 */
export function cutOut(ranges: readonly Range[], report: string): boolean {
  if (ranges.length === 0) {
    info(texts.nothingToCut);
    return false;
  }
  const cut = editorStore.getState().update((project) => { project.segments = cutRanges(project.segments, ranges); });
  if (cut) info(report);
  return cut;
}

/** Cuts from the first selected word's start to the last one's end. */
export function cutSelection(words: readonly Word[], selection: WordSelection): boolean {
  const span = selectedSpan(selection);
  const first = span && words[span[0]];
  const last = span && words[span[1]];
  if (!first || !last) return false;
  return cutOut([[first.startMs, last.endMs]], texts.cutWords(span[1] - span[0] + 1));
}

/** Cuts the kept filler words out, each with its padding. */
export function cutFillers(words: readonly Word[]): boolean {
  const project = editorStore.getState().project;
  if (project === null) return false;
  const fillers = keptFillers(project.segments, words);
  return cutOut(fillerRanges(fillers), strings.removedFillers(fillers.length));
}
