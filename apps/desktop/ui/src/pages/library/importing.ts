// Importing one video, from the button (no path: the back end asks with its file dialog) or from
// a drop. One import at a time: a drop while one runs is ignored, as the button is disabled.

import { create } from "zustand";

import { commands } from "../../ipc";
import { routeStore, showError, toastStore } from "../../stores";
import { chooseDropped } from "./library";
import { texts } from "./texts";

interface ImportState {
  importing: boolean;
}

export const importStore = create<ImportState>()(() => ({ importing: false }));

export async function importVideo(path: string | null): Promise<void> {
  if (importStore.getState().importing) return;
  importStore.setState({ importing: true });
  try {
    const result = await commands.importVideo(path);
    if (result.status === "error") {
      showError(result.error.message);
    } else if (result.data !== null) {
      toastStore.getState().show(texts.imported(result.data.title), "info");
      routeStore.getState().openRecording(result.data.id);
    }
  } catch (error) {
    showError(error instanceof Error ? error.message : String(error));
  } finally {
    importStore.setState({ importing: false });
  }
}

export function importDropped(paths: readonly string[]): void {
  if (importStore.getState().importing) return;
  const choice = chooseDropped(paths);
  if (choice.kind === "import") void importVideo(choice.path);
  else if (choice.kind === "no-video") showError(texts.dropVideoOnly);
}
