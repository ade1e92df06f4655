// The recorder's state and the choices of the recorder page: source type, display, window,
// device, area and the one app whose audio a call recording takes.

import { create } from "zustand";

import { commands, type AreaSelected, type CaptureTargets, type RecorderStatus } from "../ipc";
import { settingsStore } from "./settings";
import { showError } from "./toasts";

export type SourceType = "display" | "window" | "area" | "device" | "call";

export interface RecorderChoices {
  displayId: number | null;
  windowId: number | null;
  deviceId: string | null;
  area: AreaSelected | null;
  audioApp: string | null;
}

interface RecorderState extends RecorderChoices {
  status: RecorderStatus;
  targets: CaptureTargets | null;
  targetsError: string | null;
  sourceType: SourceType;
  setSourceType(type: SourceType): void;
  select(fields: Partial<RecorderChoices>): void;
  setStatus(status: RecorderStatus): void;
  loadTargets(): Promise<void>;
  start(): Promise<void>;
  pause(): Promise<void>;
  resume(): Promise<void>;
  stop(): Promise<void>;
}

export const idleStatus: RecorderStatus = { state: "idle", recordingId: null, kind: null, elapsedMs: 0 };

/** The choices that still name something listed in `targets`. */
export function repairChoices(
  targets: CaptureTargets,
  choices: Pick<RecorderChoices, "displayId" | "windowId" | "deviceId">,
): Pick<RecorderChoices, "displayId" | "windowId" | "deviceId"> {
  const { displays, windows, devices } = targets;
  const displayId = displays.some((display) => display.id === choices.displayId)
    ? choices.displayId
    : (displays.find((display) => display.isMain) ?? displays[0])?.id ?? null;
  const windowId = windows.some((window) => window.id === choices.windowId) ? choices.windowId : null;
  const deviceId = devices.some((device) => device.id === choices.deviceId) ? choices.deviceId : devices[0]?.id ?? null;
  return { displayId, windowId, deviceId };
}

export const recorderStore = create<RecorderState>()((set, get) => ({
  status: idleStatus,
  targets: null,
  targetsError: null,
  sourceType: "display",
  displayId: null,
  windowId: null,
  deviceId: null,
  area: null,
  audioApp: null,
  setSourceType: (sourceType) => set({ sourceType }),
  select(fields) {
    const chosen: Partial<RecorderChoices> = {};
    for (const key of ["displayId", "windowId", "deviceId", "area", "audioApp"] as const) {
      if (key in fields) (chosen as Record<string, unknown>)[key] = fields[key];
    }
    set(chosen);
  },
  setStatus: (status) => set({ status }),
  async loadTargets() {
    const result = await commands.listCaptureTargets();
    if (result.status === "error") {
      set({ targetsError: result.error.message });
      return;
    }
    set({ targets: result.data, targetsError: null, ...repairChoices(result.data, get()) });
  },
  async start() {
    const settings = settingsStore.getState().settings;
    if (settings === null) return;
    const result = await commands.startRecording({
      source: { type: "none" },
      systemAudio: settings.capture.recordSystemAudio,
      microphone: settings.capture.recordMicrophone,
      audioApp: get().audioApp,
      title: null,
      hideCursor: false,
      camera: null,
      recordShortcuts: false,
      hideDesktopIcons: settings.capture.hideDesktopIcons ?? true,
    });
    if (result.status === "error") showError(result.error.message);
  },
  async pause() {
    const result = await commands.pauseRecording();
    if (result.status === "ok") set({ status: result.data });
  },
  async resume() {
    const result = await commands.resumeRecording();
    if (result.status === "ok") set({ status: result.data });
  },
  async stop() {
    try {
      await commands.stopRecording();
    } catch {
      // The new state arrives as an event.
    }
  },
}));
