// The notes are saved half a second after the last change, on top of the settings as they are
// right then, so a setting another window changed meanwhile stays as it was saved there. A
// `flush` saves what waits at once (the window lost its focus and may be closed next). Saves go
// out one after another; a failed one is not shown, and its text goes with the next save.

import { commands, type AppSettings } from "../../ipc";

export const notesSaveDelayMs = 500;

export interface NotesSaver {
  change(text: string): void;
  flush(): Promise<void>;
  dispose(): void;
}

export function createNotesSaver(onSaved: (settings: AppSettings) => void = () => {}): NotesSaver {
  let waiting: string | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let queue: Promise<void> = Promise.resolve();

  const save = async () => {
    const text = waiting;
    if (text === null) return;
    waiting = null;
    try {
      const settings = await commands.getSettings();
      const answer = await commands.updateSettings({ ...settings, speakerNotes: text });
      if (answer.status === "ok") {
        onSaved(answer.data);
        return;
      }
    } catch {
      // Not shown: the text stays in the field.
    }
    waiting ??= text;
  };
  const flush = () => {
    clearTimeout(timer);
    timer = undefined;
    queue = queue.then(save);
    return queue;
  };
  return {
    change(text) {
      waiting = text;
      clearTimeout(timer);
      timer = setTimeout(() => void flush(), notesSaveDelayMs);
    },
    flush,
    dispose() {
      clearTimeout(timer);
    },
  };
}
