// The transcript as a flowing text of word buttons over the document's kept parts: a press moves
// the playhead to the word, a shift-press selects the words between; the selection and the
// filler words still in the video can be cut.
//
// A long recording has thousands of words: they are drawn in runs of a few hundred, each run
// redrawn only when the look of one of its words changes (a cut, a selection's edge moving through
// it), and one press handler on the box serves every word.

import { memo, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";

import { Button, focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import type { ClipSegment } from "../../ipc";
import { transcriptStore } from "../../stores";
import { editorStore, isFillerWord } from "../store";
import {
  cutFillers, cutSelection, keptFillers, noSelection, pressWord, sameWords, selectedSpan, transcriptWords, wordCut, type Word,
  type WordSelection,
} from "./textCuts";
import { texts } from "./texts";

const runLength = 250;

/** One letter a word: "c" cut, "f" a filler word still in the video, "-" neither. */
function looksOf(words: readonly Word[], segments: readonly ClipSegment[]): string {
  return words.map((word) => (wordCut(segments, word) ? "c" : isFillerWord(word.text) ? "f" : "-")).join("");
}

interface RunProps {
  first: number;
  words: readonly Word[];
  looks: string;
  /** The selected words of this run, from `from` to `to` counted in the run; -1 and -2 for none. */
  from: number;
  to: number;
}

// The classes of a word by its look letter, unselected and selected, made once.
const wordClasses = Object.fromEntries(([["c", "text-muted line-through"], ["f", "underline decoration-dotted underline-offset-2"], ["-", ""]] as const)
  .map(([look, own]) => [look, [false, true].map((selected) =>
    classes("mr-1 rounded-sm px-0.5", own, selected ? "bg-accent/25" : "hover:bg-surface-2", focusRing))])) as Record<string, string[]>;

const WordRun = memo(function WordRun({ first, words, looks, from, to }: RunProps) {
  return words.map((word, i) => {
    const selected = i >= from && i <= to;
    return (
      <button key={i} type="button" data-word={first + i} data-cut={looks[i] === "c" || undefined} data-filler={looks[i] === "f" || undefined}
        aria-pressed={selected} className={wordClasses[looks[i]][selected ? 1 : 0]}>
        {word.text}
      </button>
    );
  });
});

function WordBox({ words, segments }: { words: Word[]; segments: ClipSegment[] }) {
  const [selection, setSelection] = useState<WordSelection>(noSelection);
  const runs = useMemo(() => Array.from({ length: Math.ceil(words.length / runLength) },
    (_, index) => words.slice(index * runLength, (index + 1) * runLength)), [words]);
  const looks = useMemo(() => looksOf(words, segments), [words, segments]);
  const fillers = useMemo(() => keptFillers(segments, words).length, [words, segments]);
  const press = useCallback((event: MouseEvent<HTMLDivElement>) => {
    const target = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-word]") : null;
    const index = Number(target?.dataset.word);
    const word = words[index];
    if (!word) return;
    editorStore.getState().setCurrent(word.startMs);
    setSelection((was) => pressWord(was, index, event.shiftKey));
  }, [words]);
  // Another transcript or recording starts without a selection.
  useEffect(() => setSelection(noSelection), [words]);
  const span = selectedSpan(selection);
  const cut = (done: boolean) => { if (done) setSelection(noSelection); };
  return (
    <>
      <div data-transcript-words onClick={press} className="max-h-[18rem] overflow-y-auto rounded-lg border border-border p-2 text-xs leading-6">
        {runs.map((run, index) => {
          const first = index * runLength;
          const from = span ? Math.max(span[0] - first, 0) : -1;
          const to = span ? Math.min(span[1] - first, run.length - 1) : -2;
          return <WordRun key={index} first={first} words={run} looks={looks.slice(first, first + run.length)}
            from={from <= to ? from : -1} to={from <= to ? to : -2} />;
        })}
      </div>
      <div className="mt-1.5 grid grid-cols-2 gap-1.5">
        <Button size="sm" disabled={span === null} onClick={() => cut(cutSelection(words, selection))}>{texts.cutSelection}</Button>
        <Button size="sm" disabled={fillers === 0} onClick={() => cut(cutFillers(words))}>{texts.removeUms(fillers)}</Button>
      </div>
      <p className="mt-1.5 text-xs text-muted">{texts.selectWordsNote}</p>
    </>
  );
}

export function TranscriptEditor() {
  const id = editorStore((state) => state.id);
  const segments = editorStore((state) => state.project?.segments ?? null);
  const transcript = transcriptStore((state) => (state.recordingId === id ? state.transcript : null));
  useEffect(() => {
    if (id !== null) void transcriptStore.getState().load(id);
  }, [id]);
  // The transcript is asked for again each time the editor shows; the same words answered again
  // keep the list already drawn, rather than drawing thousands of buttons a second time.
  const shown = useRef<Word[] | null>(null);
  const words = useMemo(() => {
    const next = transcript ? transcriptWords(transcript) : null;
    if (next === null || shown.current === null || !sameWords(shown.current, next)) shown.current = next;
    return shown.current;
  }, [transcript]);
  if (words === null || segments === null) return <p data-transcript-note className="text-xs text-muted">{texts.transcribeToEdit}</p>;
  return <WordBox words={words} segments={segments} />;
}
