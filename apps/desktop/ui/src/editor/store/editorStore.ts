// The one open editor document, and every change made to it. Edits replace the document with
// an edited copy; the whole document is saved 400 ms after the last edit and a new preview plan
// asked for 120 ms after it.
//
// Saves run one after another in the order they were made, each with the id and document it
// was made for, so a document switched away from, or a page left, within those 400 ms still
// gets its last edit written. A failed save keeps the document as edited, says so until a save
// of it succeeds, and is tried again at the next edit and every 10 s.

import { create } from "zustand";

import {
  commands, type AudioTrackKind, type ClipSegment, type EditorProject, type PreviewPlan, type RecordingId,
  type RecordingMeta, type ZoomRegion,
} from "../../ipc";
import { showError, toastStore } from "../../stores";
import { strings } from "../../strings";
import { wholeMs } from "./rounding";
import { outputDuration, splitAt } from "./timeline";

export const saveDelayMs = 400;
export const planDelayMs = 120;
export const saveRetryMs = 10000;
export const shortestNewZoomMs = 300;
export const newZoomMs = 3000;

export type Selection = { kind: "segment" | "zoom"; index: number };

/** A back-end edit that answers new kept parts for the recording's current ones. */
export type SegmentsOperation = (id: RecordingId, segments: ClipSegment[]) => Promise<ClipSegment[]>;

export interface EditorStoreState {
  id: RecordingId | null;
  recording: RecordingMeta | null;
  project: EditorProject | null;
  hasCursor: boolean;
  hasWebcam: boolean;
  hasCameraCutout: boolean;
  hasKeys: boolean;
  clicks: number[];
  audioTracks: AudioTrackKind[];
  plan: PreviewPlan | null;
  selection: Selection | null;
  currentMs: number;
  playing: boolean;
  saving: boolean;
  /** The last save of this document failed and no later one has succeeded. */
  unsaved: boolean;
  load(id: RecordingId): Promise<void>;
  /** Applies `change` to a copy of the document; answers whether the document changed. */
  update(change: (project: EditorProject) => void): boolean;
  select(selection: Selection | null): void;
  setCurrent(milliseconds: number): void;
  setPlaying(playing: boolean): void;
  setHasCameraCutout(has: boolean): void;
  splitAtPlayhead(): void;
  deleteSelection(): void;
  addZoomAtPlayhead(): void;
  autoEdit(operation: SegmentsOperation, message: (beforeMs: number, afterMs: number) => string): Promise<void>;
  regenerateZoom(): Promise<void>;
  /** Sends a waiting save now; resolves when every save asked for so far has ended. */
  flush(): Promise<void>;
}

const messageOf = (rejected: unknown) => (rejected instanceof Error ? rejected.message : String(rejected));
const info = (message: string) => toastStore.getState().show(message, "info");

function timesAreFinite(project: EditorProject): boolean {
  const spans: { startMs: number; endMs: number }[] = [...project.segments, ...project.zoom.regions, ...(project.masks ?? [])];
  return spans.every((span) => Number.isFinite(span.startMs) && Number.isFinite(span.endMs));
}

export const editorStore = create<EditorStoreState>()((set, get) => {
  let saveTimer: ReturnType<typeof setTimeout> | null = null;
  let planTimer: ReturnType<typeof setTimeout> | null = null;
  let retryTimer: ReturnType<typeof setInterval> | null = null;
  let savesRunning = 0;
  let saves: Promise<void> = Promise.resolve();
  let failed: { id: RecordingId; project: EditorProject } | null = null;
  let loadTicket = 0;
  let plansAsked = 0;
  let planShown = 0;

  const refreshSaveState = () => {
    const saving = saveTimer !== null || savesRunning > 0;
    const unsaved = failed !== null && failed.id === get().id;
    if (saving !== get().saving || unsaved !== get().unsaved) set({ saving, unsaved });
  };

  const stopRetrying = () => {
    if (retryTimer !== null) clearInterval(retryTimer);
    retryTimer = null;
  };

  const retry = () => {
    if (failed === null) return stopRetrying();
    if (saveTimer !== null || savesRunning > 0) return;
    const { id, project } = get();
    queueSave(failed.id, failed.id === id && project ? project : failed.project);
  };

  const queueSave = (id: RecordingId | null, project: EditorProject | null) => {
    if (id === null || project === null) return refreshSaveState();
    savesRunning++;
    refreshSaveState();
    saves = saves.then(async () => {
      let problem: string | null = null;
      try {
        const result = await commands.saveEditor(id, project);
        if (result.status === "error") problem = result.error.message;
      } catch (rejected) {
        problem = messageOf(rejected);
      }
      if (problem === null) {
        if (failed?.id === id) failed = null;
        if (failed === null) stopRetrying();
      } else {
        failed = { id, project };
        showError(problem);
        retryTimer ??= setInterval(retry, saveRetryMs);
      }
      savesRunning--;
      refreshSaveState();
    });
  };

  const sendWaitingSave = () => {
    if (saveTimer === null) return;
    clearTimeout(saveTimer);
    saveTimer = null;
    queueSave(get().id, get().project);
  };

  const scheduleSave = () => {
    if (saveTimer !== null) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = null;
      queueSave(get().id, get().project);
    }, saveDelayMs);
  };

  const askPlan = async () => {
    planTimer = null;
    const { id, project } = get();
    if (id === null || project === null) return;
    const asked = ++plansAsked;
    let result;
    try {
      result = await commands.previewPlan(id, project);
    } catch (rejected) {
      result = { status: "error" as const, error: { message: messageOf(rejected) } };
    }
    // A reply for another document, or one overtaken by the reply to a later request, is stale.
    if (get().id !== id || asked < planShown) return;
    if (result.status === "error") return showError(result.error.message);
    planShown = asked;
    set({ plan: result.data });
  };

  const schedulePlan = () => {
    if (planTimer !== null) clearTimeout(planTimer);
    planTimer = setTimeout(() => void askPlan(), planDelayMs);
  };

  return {
    id: null,
    recording: null,
    project: null,
    hasCursor: false,
    hasWebcam: false,
    hasCameraCutout: false,
    hasKeys: false,
    clicks: [],
    audioTracks: [],
    plan: null,
    selection: null,
    currentMs: 0,
    playing: false,
    saving: false,
    unsaved: false,

    async load(id) {
      sendWaitingSave();
      if (planTimer !== null) clearTimeout(planTimer);
      planTimer = null;
      const ticket = ++loadTicket;
      set({ id, project: null, plan: null, selection: null, currentMs: 0, playing: false });
      refreshSaveState();
      // The document is read after every save sent for it has been written.
      await saves;
      if (ticket !== loadTicket) return;
      let result;
      try {
        result = await commands.loadEditor(id);
      } catch (rejected) {
        result = { status: "error" as const, error: { message: messageOf(rejected) } };
      }
      if (ticket !== loadTicket) return;
      if (result.status === "error") throw new Error(result.error.message);
      const state = result.data;
      set({
        recording: state.recording,
        project: state.project,
        hasCursor: state.hasCursor,
        hasWebcam: state.hasWebcam,
        hasCameraCutout: state.hasCameraCutout ?? false,
        hasKeys: state.hasKeys,
        clicks: state.clicks ?? [],
        audioTracks: state.audioTracks,
      });
      schedulePlan();
    },

    update(change) {
      const project = get().project;
      if (project === null) return false;
      const copy = structuredClone(project);
      change(copy);
      if (copy.segments.length === 0) {
        showError(strings.keepOnePart);
        return false;
      }
      if (!timesAreFinite(copy)) return false;
      scheduleSave();
      // The document and its saving state change together, so no view sees an edit "Saved".
      set({ project: copy, saving: true });
      schedulePlan();
      return true;
    },

    select: (selection) => set({ selection }),
    setCurrent: (currentMs) => set({ currentMs }),
    setPlaying: (playing) => set({ playing }),
    setHasCameraCutout: (hasCameraCutout) => set({ hasCameraCutout }),

    splitAtPlayhead() {
      const t = wholeMs(get().currentMs);
      if (t === null) return;
      get().update((project) => { project.segments = splitAt(project.segments, t); });
    },

    deleteSelection() {
      const { selection, project } = get();
      if (selection === null || project === null) return;
      if (selection.kind === "segment") {
        if (project.segments.length <= 1) return showError(strings.keepOnePart);
        get().update((draft) => { draft.segments.splice(selection.index, 1); });
      } else {
        get().update((draft) => { draft.zoom.regions.splice(selection.index, 1); });
      }
      set({ selection: null });
    },

    addZoomAtPlayhead() {
      const { project, recording, hasCursor } = get();
      const t = wholeMs(get().currentMs);
      if (project === null || recording === null || t === null) return;
      const durationMs = recording.durationMs;
      // Too near the end for a zoom of its own: it ends at the end instead, at least 300 ms long.
      const startMs = durationMs - t < shortestNewZoomMs ? Math.max(0, durationMs - shortestNewZoomMs) : t;
      const region: ZoomRegion = {
        startMs,
        endMs: Math.min(durationMs, startMs + newZoomMs),
        scale: project.zoom.defaultScale ?? 2,
        // Without a recorded cursor there is nothing to follow: the zoom holds on the middle.
        focus: hasCursor ? { type: "cursor" } : { type: "point", x: 0.5, y: 0.5 },
        loupe: false,
      };
      const added = get().update((draft) => {
        draft.zoom.regions.push(region);
        draft.zoom.regions.sort((a, b) => a.startMs - b.startMs);
      });
      if (!added) return;
      const index = get().project!.zoom.regions.findIndex((each) => each.startMs === startMs);
      set({ selection: { kind: "zoom", index } });
    },

    async autoEdit(operation, message) {
      const { id, project } = get();
      if (id === null || project === null) return;
      let segments: ClipSegment[];
      try {
        segments = await operation(id, project.segments);
      } catch (rejected) {
        return showError(messageOf(rejected));
      }
      if (get().id !== id) return;
      const before = outputDuration(project.segments);
      if (!get().update((draft) => { draft.segments = segments; })) return;
      set({ selection: null });
      info(message(before, outputDuration(segments)));
    },

    async regenerateZoom() {
      const { id, project } = get();
      if (id === null || project === null) return;
      const result = await commands.autoZoomRegions(id, project.zoom.defaultScale ?? 2).catch(
        (rejected) => ({ status: "error" as const, error: { message: messageOf(rejected) } }));
      if (result.status === "error") return showError(result.error.message);
      if (get().id !== id) return;
      get().update((draft) => {
        draft.zoom.regions = result.data;
        draft.zoom.auto = true;
      });
      set({ selection: null });
      info(strings.zoomsFromClicks(result.data.length));
    },

    flush() {
      sendWaitingSave();
      return saves;
    },
  };
});
