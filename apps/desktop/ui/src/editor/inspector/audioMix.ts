// The document's audio mix as the audio tab reads and writes it: a document may lack the mix or
// any of its members, which then read as their defaults.

import { commands, type AudioMix, type EditorProject } from "../../ipc";
import { showError } from "../../stores";
import { editorStore } from "../store";
import { edit } from "./edits";

export const defaultMusicVolume = 0.5;

/** The mix of `project`, made an empty one first when the document has none. */
function mixOf(project: EditorProject): AudioMix {
  if (typeof project.audio !== "object" || project.audio === null) project.audio = {} as AudioMix;
  return project.audio;
}

export function editMix(change: (mix: AudioMix) => void): boolean {
  return edit((project) => change(mixOf(project)));
}

const messageOf = (rejected: unknown) => (rejected instanceof Error ? rejected.message : String(rejected));

/**
 * Asks for a music file through the back end's dialog; the file it copied into the bundle
 * becomes the music. A cancelled dialog changes nothing, a failure is shown, and an answer for a
 * document no longer open is not put in the one that is.
 */
export async function chooseMusic(): Promise<void> {
  const id = editorStore.getState().id;
  if (id === null) return;
  let result;
  try {
    result = await commands.chooseMusic(id);
  } catch (rejected) {
    return showError(messageOf(rejected));
  }
  if (result.status === "error") return showError(result.error.message);
  const music = result.data;
  if (music === null || editorStore.getState().id !== id) return;
  editMix((mix) => { mix.music = music; });
}
