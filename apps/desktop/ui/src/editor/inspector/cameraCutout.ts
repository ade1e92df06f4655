// Making a recording's background-removed camera video, one run at a time. A run belongs to the
// recording it was started for: it goes on when the tab or the document changes, and its outcome
// (the cut-out made, background removal switched on) reaches only that recording's document,
// and only while it is open. The progress comes from "camera-cutout-progress", which carries no
// recording id; so no second run starts while one goes, and the listener ends with the run.

import { create } from "zustand";

import { commands, listen, type RecordingId } from "../../ipc";
import { showError } from "../../stores";
import { editorStore } from "../store";
import { editLook } from "./edits";

export const cutoutProgressEvent = "camera-cutout-progress";

export interface CutoutRun {
  id: RecordingId;
  /** 0 to 1. */
  progress: number;
}

interface CameraCutoutState {
  run: CutoutRun | null;
  /** Switches background removal on for `id`, making the cut-out first when the bundle has none. */
  removeBackground(id: RecordingId): Promise<void>;
}

const messageOf = (rejected: unknown) => (rejected instanceof Error ? rejected.message : String(rejected));

function switchOn(id: RecordingId) {
  if (editorStore.getState().id !== id) return;
  editLook("camera", (camera) => { camera.removeBackground = true; });
}

export const cameraCutoutStore = create<CameraCutoutState>()((set, get) => ({
  run: null,
  async removeBackground(id) {
    if (get().run !== null) return;
    if (editorStore.getState().id === id && editorStore.getState().hasCameraCutout) return switchOn(id);
    set({ run: { id, progress: 0 } });
    let stop = () => {};
    let failure: string | null = null;
    try {
      stop = await listen<unknown>(cutoutProgressEvent, ({ payload }) => {
        const run = get().run;
        if (run === null || typeof payload !== "number" || !Number.isFinite(payload)) return;
        set({ run: { ...run, progress: Math.min(Math.max(payload, 0), 1) } });
      });
      const result = await commands.prepareCameraCutout(id);
      if (result.status === "error") failure = result.error.message;
    } catch (rejected) {
      failure = messageOf(rejected);
    } finally {
      stop();
      set({ run: null });
    }
    if (failure !== null) return showError(failure);
    if (editorStore.getState().id !== id) return;
    editorStore.getState().setHasCameraCutout(true);
    switchOn(id);
  },
}));
