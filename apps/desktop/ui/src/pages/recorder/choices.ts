// What the recorder page shows and allows, worked out from the stores' state.

import type { AppSettings, CaptureTargets, DisplayInfo, RecorderState, WindowInfo } from "../../ipc";
import type { SourceType } from "../../stores";
import { texts } from "./texts";

export interface SourceOption {
  type: SourceType;
  label: string;
  hint: string;
}

export const sourceOptions: readonly SourceOption[] = [
  { type: "display", label: "Display", hint: "Full screen" },
  { type: "window", label: "Window", hint: "One app window" },
  { type: "area", label: "Area", hint: "Drag a region" },
  { type: "device", label: "iPhone", hint: "Or iPad, via cable" },
  { type: "call", label: "Call", hint: "Audio only, e.g. Slack" },
];

export interface SizePreset {
  width: number;
  height: number;
  label: string;
}

export const windowSizePresets: readonly SizePreset[] = [
  { width: 1280, height: 720, label: "720p" },
  { width: 1440, height: 900, label: "16:10" },
  { width: 1920, height: 1080, label: "1080p" },
  { width: 1080, height: 1080, label: "Square" },
  { width: 1080, height: 1350, label: "Portrait" },
];

/** A target's number as shown: whole points, 0 for a value that is missing or no number. */
export function points(value: number | null | undefined): number {
  return typeof value === "number" && Number.isFinite(value) ? Math.round(value) : 0;
}

export const sizeText = (width: number | null | undefined, height: number | null | undefined) =>
  `${points(width)}×${points(height)}`;

export const displayEntry = (display: DisplayInfo) => `${display.name} · ${sizeText(display.width, display.height)}`;

/** The windows whose "{appName} {title}" holds the search, trimmed and in any case. */
export function matchingWindows(windows: readonly WindowInfo[], search: string): WindowInfo[] {
  const wanted = search.trim().toLowerCase();
  if (wanted === "") return [...windows];
  return windows.filter((window) => `${window.appName} ${window.title}`.toLowerCase().includes(wanted));
}

/** The display the area row shows: the chosen one, else the first listed. */
export function areaDisplay(targets: CaptureTargets, displayId: number | null): DisplayInfo | null {
  return targets.displays.find((display) => display.id === displayId) ?? targets.displays[0] ?? null;
}

export function areaText(area: { x: number; y: number; width: number; height: number } | null): string {
  if (area === null) return texts.noArea;
  return `${sizeText(area.width, area.height)} at ${points(area.x)}, ${points(area.y)}`;
}

const callAudioOff = (source: SourceType, capture: AppSettings["capture"]) =>
  source === "call" && !capture.recordSystemAudio && !capture.recordMicrophone;

export function startDisabled(state: RecorderState, source: SourceType, capture: AppSettings["capture"]): boolean {
  return state !== "idle" || callAudioOff(source, capture);
}

export function footerHint(source: SourceType, capture: AppSettings["capture"]): string {
  if (callAudioOff(source, capture)) return texts.hintCallOff;
  return source === "call" ? texts.hintCall : texts.hintCaptureBar;
}

export function bannerState(state: RecorderState): string {
  if (state === "finishing") return texts.saving;
  return state === "paused" ? texts.paused : texts.recording;
}
