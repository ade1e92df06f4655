// The edit tab: the two automatic edits with their settings, the blurred and highlighted areas,
// and the transcript to cut by text. The settings and the running edit are the tab's own: they
// start anew each time the tab is shown.

import { Keyboard, Scissors } from "lucide-react";
import { useState } from "react";

import { Button } from "../../components/Button";
import { editorStore } from "../store";
import { AreaList } from "./AreaList";
import { runAutoEdit, silenceLengths, typingSpeeds, type AutoEdit } from "./autoEdits";
import { SectionHeading, SliderRow } from "./controls";
import { factor, shortSeconds } from "./formats";
import { TranscriptEditor } from "./TranscriptEditor";
import { texts } from "./texts";

export function EditTab() {
  const hasProject = editorStore((state) => state.project !== null);
  const hasKeys = editorStore((state) => state.hasKeys);
  const hasMicrophone = editorStore((state) => state.audioTracks.includes("microphone"));
  const [speed, setSpeed] = useState<number>(typingSpeeds.initial);
  const [minMs, setMinMs] = useState<number>(silenceLengths.initial);
  const [running, setRunning] = useState<AutoEdit | null>(null);
  if (!hasProject) return null;

  const run = async (kind: AutoEdit) => {
    setRunning(kind);
    try {
      await runAutoEdit(kind, kind === "typing" ? speed : minMs);
    } finally {
      setRunning(null);
    }
  };

  return (
    <div data-edit-tab>
      <SectionHeading>{texts.typing}</SectionHeading>
      <SliderRow label={texts.typingSpeed} field="edit.typingSpeed" min={typingSpeeds.min} max={typingSpeeds.max} step={typingSpeeds.step} format={factor} value={speed} onChange={setSpeed} />
      <Button size="sm" className="w-full" data-auto-edit="typing" disabled={!hasKeys || running !== null} onClick={() => void run("typing")}>
        <Keyboard size={13} aria-hidden />{texts.speedUpTyping}
      </Button>
      {!hasKeys && <p className="mt-1.5 text-xs text-muted">{texts.needsKeys}</p>}

      <SectionHeading>{texts.silences}</SectionHeading>
      <SliderRow label={texts.longerThan} field="edit.silenceMs" min={silenceLengths.min} max={silenceLengths.max} step={silenceLengths.step} format={shortSeconds} value={minMs} onChange={setMinMs} />
      <Button size="sm" className="w-full" data-auto-edit="silences" disabled={!hasMicrophone || running !== null} onClick={() => void run("silences")}>
        <Scissors size={13} aria-hidden />{running === "silences" ? texts.listening : texts.removeSilences}
      </Button>
      {!hasMicrophone && <p className="mt-1.5 text-xs text-muted">{texts.needsMicrophone}</p>}

      <SectionHeading>{texts.blurAndHighlight}</SectionHeading>
      <AreaList />

      <SectionHeading>{texts.transcript}</SectionHeading>
      <TranscriptEditor />
    </div>
  );
}
