// The recorder store: choices repaired against fresh targets, and the call-audio start request.

import { beforeEach, describe, expect, test } from "vitest";

import { loadLayer, settle, type Layer } from "./backEnd";

let layer: Layer;
beforeEach(async () => {
  layer = await loadLayer();
});

const display = (id: number, isMain = false) => ({ id, name: `D${id}`, x: 0, y: 0, width: 1920, height: 1080, isMain });
const window = (id: number) => ({ id, title: `W${id}`, appName: "App", bundleId: "app", width: 800, height: 600 });
const device = (id: string) => ({ id, name: id });
const targets = (displays: unknown[], windows: unknown[] = [], devices: unknown[] = []) =>
  ({ displays, windows, apps: [], cameras: [], devices });

describe("loadTargets repairs the choices", () => {
  const area = { displayId: 9, x: 1, y: 2, width: 3, height: 4 };
  test.each([
    ["a listed display stays", targets([display(1, true), display(2)]), { displayId: 2 }, { displayId: 2 }],
    ["an unplugged display gives the main one", targets([display(1), display(3, true)]), { displayId: 2 }, { displayId: 3 }],
    ["no main display gives the first", targets([display(4), display(5)]), { displayId: 2 }, { displayId: 4 }],
    ["no display at all gives null", targets([]), { displayId: 2 }, { displayId: null }],
    ["nothing chosen gives the main display", targets([display(1), display(3, true)]), {}, { displayId: 3 }],
    ["a listed window stays", targets([], [window(7), window(8)]), { windowId: 8 }, { windowId: 8 }],
    ["a closed window is forgotten", targets([], [window(7)]), { windowId: 8 }, { windowId: null }],
    ["a listed device stays", targets([], [], [device("a"), device("b")]), { deviceId: "b" }, { deviceId: "b" }],
    ["an unplugged device gives the first", targets([], [], [device("a")]), { deviceId: "b" }, { deviceId: "a" }],
    ["no device gives null", targets([]), { deviceId: "b" }, { deviceId: null }],
    ["area and audio app are never touched", targets([display(1, true)]), { area, audioApp: "com.x" }, { area, audioApp: "com.x" }],
  ])("%s", async (_, listed, chosen, expected) => {
    layer.answer("list_capture_targets", () => listed);
    layer.stores.recorderStore.getState().select(chosen);
    await layer.stores.recorderStore.getState().loadTargets();
    expect(layer.stores.recorderStore.getState()).toMatchObject({ ...expected, targets: listed, targetsError: null });
  });

  test("a failed listing keeps targets and choices, and shows the message", async () => {
    layer.answer("list_capture_targets", () => targets([display(1, true)]));
    await layer.stores.recorderStore.getState().loadTargets();
    layer.answer("list_capture_targets", () => {
      throw { message: "permission denied: screen recording" };
    });
    await layer.stores.recorderStore.getState().loadTargets();
    expect(layer.stores.recorderStore.getState()).toMatchObject({
      targets: targets([display(1, true)]), displayId: 1, targetsError: "permission denied: screen recording",
    });
  });
});

describe("start", () => {
  test("before the settings arrive nothing is sent", async () => {
    await layer.stores.recorderStore.getState().start();
    expect(layer.callsOf("start_recording")).toEqual([]);
  });

  test("the call-audio request, keys in order, desktop icons hidden when the setting is missing", async () => {
    await layer.stores.settingsStore.getState().load();
    const settings = structuredClone(layer.stores.settingsStore.getState().settings!);
    delete (settings.capture as Partial<typeof settings.capture>).hideDesktopIcons;
    layer.stores.settingsStore.setState({ settings });
    layer.stores.recorderStore.getState().select({ audioApp: "com.slack" });
    layer.answer("start_recording", () => null);
    await layer.stores.recorderStore.getState().start();
    const [args] = layer.callsOf("start_recording");
    expect(JSON.stringify(args)).toBe(JSON.stringify({
      request: {
        source: { type: "none" }, systemAudio: true, microphone: false, audioApp: "com.slack", title: null,
        hideCursor: false, camera: null, recordShortcuts: false, hideDesktopIcons: true,
      },
    }));
  });

  test("a refusal shows its message as an error toast", async () => {
    await layer.stores.settingsStore.getState().load();
    layer.answer("start_recording", () => {
      throw { message: "a recording is already in progress" };
    });
    await layer.stores.recorderStore.getState().start();
    await settle();
    expect(layer.stores.toastStore.getState().toasts).toMatchObject([{ tone: "error", message: "a recording is already in progress" }]);
  });
});
