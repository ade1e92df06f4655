// The export sheet's state and the one export it follows. The export runs in the back end, which
// tells of its progress and outcome only through events; the main window's event wiring hands
// them here, and events about any other recording than the followed one are ignored.

import { create } from "zustand";

import { commands, type ExportSettings, type RecordingId } from "../../ipc";
import { attachExportEvents, toastStore } from "../../stores";
import { attachExportSheet } from "../exportSheet";
import { exportStrings } from "./exportStrings";

export type ExportPhase = "idle" | "exporting" | "done" | "failed";

export interface ExportStoreState {
  open: boolean;
  phase: ExportPhase;
  recordingId: RecordingId | null;
  /** 0 to 1; while one export runs it only ever rises. */
  progress: number;
  path: string | null;
  error: string | null;
  show(): void;
  /** Hides the sheet; the export goes on. */
  close(): void;
  start(id: RecordingId, settings: ExportSettings): Promise<void>;
  cancel(): Promise<void>;
  /** From the result back to the form. */
  again(): void;
  onProgress(id: RecordingId, progress: number): void;
  onFinished(id: RecordingId, path: string): void;
  onFailed(id: RecordingId, message: string): void;
}

const messageOf = (rejected: unknown) => (rejected instanceof Error ? rejected.message : String(rejected));
const fraction = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);

export const exportStore = create<ExportStoreState>()((set, get) => {
  // The back end stops whichever export is running when asked, and a queued one is not running
  // yet: a cancel of the followed export waits until the back end names it as the one running,
  // so that it never stops another recording's export.
  let cancelWanted: RecordingId | null = null;

  const sendCancel = () => {
    cancelWanted = null;
    void commands.cancelExport().catch(() => {});
  };

  return {
    open: false,
    phase: "idle",
    recordingId: null,
    progress: 0,
    path: null,
    error: null,

    show() {
      if (get().phase === "exporting") set({ open: true });
      else set({ open: true, phase: "idle", error: null });
    },

    close() {
      set({ open: false });
    },

    async start(id, settings) {
      // A second press before the sheet has redrawn, or a double click, queues nothing more.
      if (get().phase === "exporting") return;
      cancelWanted = null;
      set({ phase: "exporting", recordingId: id, progress: 0, path: null, error: null });
      let problem: string | null = null;
      try {
        const result = await commands.exportRecording(id, settings);
        if (result.status === "error") problem = result.error.message;
      } catch (rejected) {
        problem = messageOf(rejected);
      }
      if (problem !== null && get().recordingId === id && get().phase === "exporting") {
        set({ phase: "failed", error: problem });
      }
    },

    async cancel() {
      const { phase, recordingId } = get();
      if (phase !== "exporting" || recordingId === null) return;
      cancelWanted = recordingId;
      let running: RecordingId | null = null;
      try {
        running = await commands.exportingRecording();
      } catch {
        // Unanswered: the export's next progress report sends the cancel.
      }
      if (running === recordingId && cancelWanted === recordingId) sendCancel();
    },

    again() {
      if (get().phase === "done") set({ phase: "idle" });
    },

    onProgress(id, progress) {
      const state = get();
      if (id !== state.recordingId) return;
      const next = fraction(progress);
      set({ phase: "exporting", progress: state.phase === "exporting" ? Math.max(state.progress, next) : next });
      if (cancelWanted === id) sendCancel();
    },

    onFinished(id, path) {
      if (id !== get().recordingId) return;
      cancelWanted = null;
      set({ phase: "done", progress: 1, path });
      if (!get().open) toastStore.getState().show(exportStrings.finished, "info");
    },

    onFailed(id, message) {
      if (id !== get().recordingId) return;
      cancelWanted = null;
      if (message.toLowerCase().includes("cancel")) set({ phase: "idle", error: null });
      else set({ phase: "failed", error: message });
    },
  };
});

/** The followed export's progress when it is running for `id`, else null. */
export function useExportProgress(id: RecordingId): number | null {
  return exportStore((state) => (state.phase === "exporting" && state.recordingId === id ? state.progress : null));
}

attachExportEvents({
  onProgress: (id, progress) => exportStore.getState().onProgress(id, progress),
  onFinished: (id, path) => exportStore.getState().onFinished(id, path),
  onFailed: (id, message) => exportStore.getState().onFailed(id, message),
});

attachExportSheet({
  isOpen: () => exportStore.getState().open,
  show: () => exportStore.getState().show(),
  progressOf: (id) => {
    const { phase, recordingId, progress } = exportStore.getState();
    return phase === "exporting" && recordingId === id ? progress : null;
  },
});
