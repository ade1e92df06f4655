// The recorder page's rules: which windows a search keeps, how targets read, when "Start
// recording" is allowed and what it says, and what a size preset and "Start recording" send.

import { beforeEach, describe, expect, test } from "vitest";

import { matchingWindows, areaDisplay, areaText, displayEntry, footerHint, startDisabled, bannerState } from "../src/pages/recorder/choices";
import { deferred, loadLayer, settingsFixture, settle, type Layer } from "./backEnd";

const window = (id: number, appName: string, title: string) => ({ id, title, appName, bundleId: appName, width: 640.4, height: 479.6 });
const windows = [window(1, "Firefox", "Zeta 640 — Mozilla"), window(2, "Terminal", "build: ZETA"), window(3, "Files", "Home")];

describe("the window search", () => {
  test.each([
    ["an empty search keeps all", "", [1, 2, 3]],
    ["blanks alone keep all", "   ", [1, 2, 3]],
    ["any case, trimmed", "  zEtA ", [1, 2]],
    ["the app name counts", "files", [3]],
    ["across app name and title", "terminal build", [2]],
    ["nothing matches", "zzz", []],
  ])("%s", (_, search, ids) => {
    expect(matchingWindows(windows, search).map((shown) => shown.id)).toEqual(ids);
  });
});

describe("how targets read", () => {
  const display = (id: number, name: string) => ({ id, name, x: 0, y: 0, width: 1920.4, height: 1079.6, isMain: false });
  test("a display entry rounds to whole points, a missing number reads 0", () => {
    expect(displayEntry(display(1, "Main display"))).toBe("Main display · 1920×1080");
    expect(displayEntry({ ...display(1, "X"), width: undefined as unknown as number })).toBe("X · 0×1080");
  });
  test.each([
    ["no area", null, "No area selected"],
    ["an area, rounded", { x: 10.6, y: 0.2, width: 799.5, height: 600 }, "800×600 at 11, 0"],
  ])("%s", (_, area, text) => {
    expect(areaText(area)).toBe(text);
  });
  test.each([
    ["the chosen display", 2, 2],
    ["none chosen gives the first", null, 1],
    ["a display gone gives the first", 9, 1],
  ])("the area row shows %s", (_, chosen, shown) => {
    const targets = { displays: [display(1, "A"), display(2, "B")], windows: [], apps: [], cameras: [], devices: [] };
    expect(areaDisplay(targets, chosen)?.id).toBe(shown);
  });
  test("with no displays the area row has none", () => {
    expect(areaDisplay({ displays: [], windows: [], apps: [], cameras: [], devices: [] }, null)).toBeNull();
  });
});

describe("Start recording", () => {
  const capture = (recordSystemAudio: boolean, recordMicrophone: boolean) =>
    ({ ...settingsFixture().capture, recordSystemAudio, recordMicrophone });
  const callOff = "Turn on call audio or the microphone to record a call.";
  const call = "Records the call's audio and your microphone.";
  const bar = "Opens the capture bar. Press Ctrl+Shift+2 anywhere to open it, and again to stop recording.";
  test.each([
    ["idle display", "idle", "display", capture(false, false), false, bar],
    ["idle call, both off", "idle", "call", capture(false, false), true, callOff],
    ["idle call, microphone on", "idle", "call", capture(false, true), false, call],
    ["idle call, system audio on", "idle", "call", capture(true, false), false, call],
    ["recording", "recording", "window", capture(true, true), true, bar],
    ["paused", "paused", "call", capture(true, true), true, call],
    ["finishing", "finishing", "area", capture(true, true), true, bar],
  ] as const)("%s", (_, state, source, settings, disabled, hint) => {
    expect(startDisabled(state, source, settings)).toBe(disabled);
    expect(footerHint(source, settings)).toBe(hint);
  });

  test.each([
    ["recording", "Recording"],
    ["paused", "Paused"],
    ["finishing", "Saving…"],
  ] as const)("the banner reads %s as %s", (state, text) => {
    expect(bannerState(state)).toBe(text);
  });
});

describe("what the page sends", () => {
  let layer: Layer;
  let page: typeof import("../src/pages/recorder/RecorderPage");
  let list: typeof import("../src/pages/recorder/WindowList");
  beforeEach(async () => {
    layer = await loadLayer();
    page = await import("../src/pages/recorder/RecorderPage");
    list = await import("../src/pages/recorder/WindowList");
    await layer.stores.settingsStore.getState().load();
  });

  test.each(["display", "window", "area", "device"] as const)("%s opens the capture bar with that source, nothing else", async (source) => {
    layer.answer("open_capture_bar", () => null);
    await page.startFromPage(source);
    expect(layer.callsOf("open_capture_bar")).toEqual([{ source }]);
    expect(layer.callsOf("start_recording")).toEqual([]);
  });

  test("a capture bar that cannot open says why in an error toast", async () => {
    layer.answer("open_capture_bar", () => { throw { message: "no monitor under the pointer" }; });
    await page.startFromPage("display");
    await settle();
    expect(layer.stores.toastStore.getState().toasts).toMatchObject([{ tone: "error", message: "no monitor under the pointer" }]);
  });

  test("a call starts here, with no source", async () => {
    layer.answer("start_recording", () => null);
    await page.startFromPage("call");
    expect(layer.callsOf("open_capture_bar")).toEqual([]);
    expect(layer.callsOf("start_recording")).toMatchObject([{ request: { source: { type: "none" } } }]);
  });

  test("a preset resizes the window, lists the targets again, then says so", async () => {
    const resized = deferred();
    layer.answer("resize_window", () => resized.promise);
    const pressed = list.resizeToPreset(7, { width: 1920, height: 1080, label: "1080p" });
    await settle();
    expect(layer.callsOf("resize_window")).toEqual([{ windowId: 7, width: 1920, height: 1080 }]);
    expect(layer.callsOf("list_capture_targets")).toEqual([]);
    resized.resolve(null);
    await pressed;
    expect(layer.callsOf("list_capture_targets")).toHaveLength(1);
    expect(layer.stores.toastStore.getState().toasts).toMatchObject([{ tone: "info", message: "Window resized to 1920×1080." }]);
  });

  test("a failed resize shows its message and lists nothing", async () => {
    layer.answer("resize_window", () => { throw { message: "window 7 is gone" }; });
    await list.resizeToPreset(7, { width: 1280, height: 720, label: "720p" });
    expect(layer.callsOf("list_capture_targets")).toEqual([]);
    expect(layer.stores.toastStore.getState().toasts).toMatchObject([{ tone: "error", message: "window 7 is gone" }]);
  });
});
