// The capture bar's choices and the request its "Record" sends.

import type { AppSettings, AreaSelected, CaptureSource, CaptureTargets, RecordingRequest } from "../../ipc";

export type BarMode = "display" | "window" | "area" | "device";

export interface BarChoices {
  mode: BarMode;
  display: number | null;
  window: number | null;
  device: string | null;
  area: AreaSelected | null;
}

const modes: readonly BarMode[] = ["display", "window", "area", "device"];

export function initialMode(source: string | null): BarMode {
  return modes.find((mode) => mode === source) ?? "display";
}

/** The display (main, else first) and device (first) a fresh listing chooses. */
export function firstChoices(targets: CaptureTargets): Pick<BarChoices, "display" | "device"> {
  return {
    display: (targets.displays.find((display) => display.isMain) ?? targets.displays[0])?.id ?? null,
    device: targets.devices[0]?.id ?? null,
  };
}

/** The capture source the choices make, or null while the chosen mode lacks its target. */
export function completeSource(choices: BarChoices): CaptureSource | null {
  switch (choices.mode) {
    case "display":
      return choices.display === null ? null : { type: "display", displayId: choices.display };
    case "window":
      return choices.window === null ? null : { type: "window", windowId: choices.window };
    case "area": {
      const area = choices.area;
      return area === null ? null
        : { type: "area", displayId: area.displayId, x: area.x, y: area.y, width: area.width, height: area.height };
    }
    case "device":
      return choices.device === null ? null : { type: "device", deviceId: choices.device };
  }
}

/** What "Record" sends, keys in this order; a device records no cursor and no shortcuts. */
export function recordingRequest(source: CaptureSource, capture: AppSettings["capture"]): RecordingRequest {
  const device = source.type === "device";
  return {
    source,
    systemAudio: capture.recordSystemAudio,
    microphone: capture.recordMicrophone,
    audioApp: null,
    title: null,
    hideCursor: device ? false : capture.hideCursor,
    camera: capture.camera,
    recordShortcuts: device ? false : capture.recordShortcuts,
    hideDesktopIcons: capture.hideDesktopIcons ?? true,
  };
}
