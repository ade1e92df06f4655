import { Minus, Plus } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import { commands, onWindowFocus } from "../../ipc";
import { strings } from "../../strings";
import { createNotesSaver, type NotesSaver } from "./notesSaver";
import { readNotesSize, stepNotesSize } from "./notesSize";

function localStore(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function SizeButton({ label, onClick, children }: { label: string; onClick: () => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={classes("flex h-6 w-6 items-center justify-center rounded-md text-muted hover:bg-surface-2 hover:text-fg", focusRing)}
    >
      {children}
    </button>
  );
}

// The user's own notes while recording, saved into the settings as they are typed.
export function SpeakerNotesPage() {
  const [text, setText] = useState<string | null>(null);
  const [size, setSize] = useState(() => readNotesSize(localStore()));
  const saver = useRef<NotesSaver | null>(null);

  useEffect(() => {
    const notes = createNotesSaver();
    saver.current = notes;
    let gone = false;
    commands.getSettings().then((settings) => { if (!gone) setText(settings.speakerNotes ?? ""); }, () => {});
    // Closing the window from another one must not lose the last keys.
    const unfocused = onWindowFocus((focused) => { if (!focused) void notes.flush(); });
    const hidden = () => void notes.flush();
    window.addEventListener("pagehide", hidden);
    return () => {
      gone = true;
      window.removeEventListener("pagehide", hidden);
      void unfocused.then((stop) => stop());
      void notes.flush();
      notes.dispose();
    };
  }, []);

  const step = (direction: -1 | 1) => setSize((current) => stepNotesSize(localStore(), current, direction));
  return (
    <div data-page="notes" className="flex h-full flex-col bg-panel text-fg">
      <div className="flex shrink-0 items-center gap-2 border-b border-border px-3 py-2 text-[12px] text-muted">
        <p data-notes-strip className="min-w-0 flex-1">{strings.notesStrip}</p>
        <SizeButton label={strings.smallerText} onClick={() => step(-1)}><Minus size={14} aria-hidden /></SizeButton>
        <SizeButton label={strings.largerText} onClick={() => step(1)}><Plus size={14} aria-hidden /></SizeButton>
      </div>
      <textarea
        aria-label={strings.speakerNotes}
        value={text ?? ""}
        disabled={text === null}
        spellCheck
        placeholder={strings.notesPlaceholder}
        onChange={(event) => {
          setText(event.target.value);
          saver.current?.change(event.target.value);
        }}
        onBlur={() => void saver.current?.flush()}
        style={{ fontSize: `${size}px` }}
        className="min-h-0 flex-1 resize-none bg-transparent p-4 leading-relaxed focus:outline-none"
      />
    </div>
  );
}
