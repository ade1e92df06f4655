// The transcript as a flowing text of word buttons over the document's kept parts: a press moves
// the playhead to the word, a shift-press selects the words between; the selection and the
// filler words still in the video can be cut.
//
// A long recording has thousands of words: each is a memoised button whose props change only
// when its own look does, so a new selection redraws only the words it tints or untints.

import { Fragment, memo, useCallback, useEffect, useMemo, useState, type MouseEvent } from "react";

import { Button, focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import type { ClipSegment } from "../../ipc";
import { transcriptStore } from "../../stores";
import { editorStore, isFillerWord } from "../store";
import {
  cutFillers, cutSelection, keptFillers, noSelection, pressWord, selectedSpan, transcriptWords, wordCut, type Word,
  type WordSelection,
} from "./textCuts";
import { texts } from "./texts";

interface WordButtonProps {
  index: number;
  text: string;
  cut: boolean;
  filler: boolean;
  selected: boolean;
  onPress(index: number, shift: boolean): void;
}

const WordButton = memo(function WordButton({ index, text, cut, filler, selected, onPress }: WordButtonProps) {
  return (
    <button type="button" data-word={index} data-cut={cut || undefined} data-filler={filler || undefined} aria-pressed={selected}
      onClick={(event: MouseEvent) => onPress(index, event.shiftKey)}
      className={classes("rounded-sm px-0.5",
        cut && "text-muted line-through",
        filler && "underline decoration-dotted underline-offset-2",
        selected ? "bg-accent/25" : "hover:bg-surface-2", focusRing)}>
      {text}
    </button>
  );
});

interface WordLooks {
  cut: boolean[];
  filler: boolean[];
}

/** Which words are cut and which are filler words still in the video. */
function looksOf(words: readonly Word[], segments: readonly ClipSegment[]): WordLooks {
  const cut = words.map((word) => wordCut(segments, word));
  return { cut, filler: words.map((word, i) => !cut[i] && isFillerWord(word.text)) };
}

function WordBox({ words, segments }: { words: Word[]; segments: ClipSegment[] }) {
  const [selection, setSelection] = useState<WordSelection>(noSelection);
  const looks = useMemo(() => looksOf(words, segments), [words, segments]);
  const fillers = useMemo(() => keptFillers(segments, words).length, [words, segments]);
  const press = useCallback((index: number, shift: boolean) => {
    const word = words[index];
    if (word) editorStore.getState().setCurrent(word.startMs);
    setSelection((was) => pressWord(was, index, shift));
  }, [words]);
  // Another transcript or recording starts without a selection.
  useEffect(() => setSelection(noSelection), [words]);
  const span = selectedSpan(selection);
  const cut = (done: boolean) => { if (done) setSelection(noSelection); };
  return (
    <>
      <div data-transcript-words className="max-h-[18rem] overflow-y-auto rounded-lg border border-border p-2 text-xs leading-6">
        {words.map((word, index) => (
          <Fragment key={index}>
            <WordButton index={index} text={word.text} cut={looks.cut[index]} filler={looks.filler[index]}
              selected={span !== null && index >= span[0] && index <= span[1]} onPress={press} />
            {" "}
          </Fragment>
        ))}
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
  const words = useMemo(() => (transcript ? transcriptWords(transcript) : null), [transcript]);
  if (words === null || segments === null) return <p data-transcript-note className="text-xs text-muted">{texts.transcribeToEdit}</p>;
  return <WordBox words={words} segments={segments} />;
}
