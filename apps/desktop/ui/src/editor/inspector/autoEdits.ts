// The edit tab's two automatic edits: sped-up typing and removed silences, each asked of the back
// end for the document's kept parts and reported by how much shorter the video became.

import { commands, unwrap } from "../../ipc";
import { strings } from "../../strings";
import { editorStore } from "../store";
import { shortSeconds } from "./formats";
import { texts } from "./texts";

export type AutoEdit = "typing" | "silences";

export const typingSpeeds = { min: 2, max: 10, step: 0.5, initial: 4 } as const;
export const silenceLengths = { min: 500, max: 5000, step: 250, initial: 1500 } as const;

/** A change under half a second is not worth a message of its own. */
const smallestSavingMs = 500;

/** The message from the output's durations before and after. */
export function editedMessage(beforeMs: number, afterMs: number): string {
  const saved = beforeMs - afterMs;
  return saved < smallestSavingMs ? strings.nothingToChange : texts.shorterNow(shortSeconds(saved), shortSeconds(afterMs));
}

/** Runs `kind` with its setting (the typing speed, or the shortest silence in ms); failures are shown by the store. */
export function runAutoEdit(kind: AutoEdit, setting: number): Promise<void> {
  return editorStore.getState().autoEdit(async (id, segments) => unwrap(kind === "typing"
    ? await commands.speedUpTyping(id, segments, setting)
    : await commands.removeSilences(id, segments, setting)), editedMessage);
}
