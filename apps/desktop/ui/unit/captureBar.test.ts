// The capture bar: its first mode, which choices make a complete source, the request "Record"
// sends (keys in order, a device without cursor or shortcuts), the source buttons' tooltips, and
// the shell's menu as the bar asks for it.

import { describe, expect, test } from "vitest";

import { sourceDetail } from "../src/pages/capture-bar/CaptureBarPage";
import { completeSource, firstChoices, initialMode, recordingRequest, type BarChoices } from "../src/pages/capture-bar/request";
import { deferred, loadLayer, settingsFixture, settle } from "./backEnd";

const none: BarChoices = { mode: "display", display: null, window: null, device: null, area: null };
const area = { displayId: 3, x: 10, y: 20, width: 639.6, height: 480.4 };
const display = (id: number, name: string, isMain = false) => ({ id, name, x: 0, y: 0, width: 1920, height: 1080, isMain });
const targets = (displays = [display(1, "Left"), display(2, "Right", true)]) => ({
  displays,
  windows: [{ id: 5, title: "", appName: "<b>_Zeta</b>", bundleId: "z", width: 1, height: 1 }],
  apps: [], cameras: [], devices: [{ id: "cam", name: "Capture card" }],
});

test.each([
  [null, "display"], ["window", "window"], ["area", "area"], ["device", "device"], ["call", "display"], ["Window", "display"],
])("source %s starts in %s mode", (source, mode) => {
  expect(initialMode(source)).toBe(mode);
});

test.each([
  ["the main display and the first device", targets(), { display: 2, device: "cam" }],
  ["no main display gives the first", targets([display(7, "A"), display(8, "B")]), { display: 7, device: "cam" }],
  ["nothing listed", { displays: [], windows: [], apps: [], cameras: [], devices: [] }, { display: null, device: null }],
])("a fresh listing chooses %s", (_, listed, chosen) => {
  expect(firstChoices(listed)).toEqual(chosen);
});

describe("the complete source", () => {
  test.each([
    ["display chosen", { ...none, display: 4 }, { type: "display", displayId: 4 }],
    ["display mode, none chosen", none, null],
    ["window mode, none chosen, whatever else is", { ...none, mode: "window", display: 4, device: "d" }, null],
    ["window chosen", { ...none, mode: "window", window: 9 }, { type: "window", windowId: 9 }],
    ["area mode without an area", { ...none, mode: "area", display: 4 }, null],
    ["an area", { ...none, mode: "area", area }, { type: "area", ...area }],
    ["a device", { ...none, mode: "device", device: "d" }, { type: "device", deviceId: "d" }],
  ] as const)("%s", (_, choices, source) => {
    expect(completeSource(choices as BarChoices)).toEqual(source);
  });
});

describe("the request Record sends", () => {
  const capture = { ...settingsFixture().capture, hideCursor: true, recordShortcuts: true, camera: "cam", recordMicrophone: true };
  test("keys in order, audio app and title null, the settings as they are", () => {
    expect(JSON.stringify(recordingRequest({ type: "display", displayId: 4 }, capture))).toBe(JSON.stringify({
      source: { type: "display", displayId: 4 }, systemAudio: true, microphone: true, audioApp: null, title: null,
      hideCursor: true, camera: "cam", recordShortcuts: true, hideDesktopIcons: true,
    }));
  });
  test("a device records no cursor and no shortcuts whatever the settings say", () => {
    expect(recordingRequest({ type: "device", deviceId: "d" }, capture)).toMatchObject({ hideCursor: false, recordShortcuts: false, camera: "cam" });
  });
  test("desktop icons are hidden when the setting is missing, and shown when it says so", () => {
    const { hideDesktopIcons: _, ...missing } = capture;
    expect(recordingRequest({ type: "window", windowId: 1 }, missing as typeof capture).hideDesktopIcons).toBe(true);
    expect(recordingRequest({ type: "window", windowId: 1 }, { ...capture, hideDesktopIcons: false }).hideDesktopIcons).toBe(false);
  });
});

describe("the source buttons' details", () => {
  test.each([
    ["display, two displays", "display", { ...none, display: 1 }, targets(), "Left"],
    ["display, one display", "display", { ...none, display: 1 }, targets([display(1, "Only", true)]), null],
    ["window: an empty title reads Untitled, a title is text", "window", { ...none, window: 5 }, targets(), "<b>_Zeta</b> — Untitled"],
    ["window, none chosen", "window", none, targets(), null],
    ["area, rounded with spaces", "area", { ...none, area }, targets(), "640 × 480"],
    ["device", "device", { ...none, device: "cam" }, targets(), "Capture card"],
    ["no targets yet", "device", { ...none, device: "cam" }, null, null],
  ] as const)("%s", (_, mode, choices, listed, detail) => {
    expect(sourceDetail(mode, choices as BarChoices, listed)).toBe(detail);
  });
});

describe("the shell's menu", () => {
  const load = async () => {
    const layer = await loadLayer();
    const { showNativeMenu } = await import("../src/pages/capture-bar/nativeMenu");
    return { layer, showNativeMenu };
  };

  test("one call with the entries as text, and the chosen action runs once the menu has closed", async () => {
    const { layer, showNativeMenu } = await load();
    const answer = deferred<number | null>();
    layer.answer("plugin:menu|popup", () => answer.promise);
    const ran: string[] = [];
    let done = false;
    const shown = showNativeMenu([
      { text: "<b>_Zeta</b>", checked: true, action: () => ran.push("zeta") },
      "separator",
      { text: "Off", enabled: false, action: () => ran.push("off") },
      { text: "Plain", action: () => ran.push("plain") },
    ]).then(() => { done = true; });
    await settle();
    expect(layer.callsOf("plugin:menu|popup")).toEqual([{ items: [
      { text: "<b>_Zeta</b>", enabled: true, checked: true }, "separator", { text: "Off", enabled: false }, { text: "Plain", enabled: true },
    ] }]);
    expect([done, ran]).toEqual([false, []]);
    answer.resolve(3);
    await shown;
    expect(ran).toEqual(["plain"]);
  });

  test.each([
    ["closed without a choice", null],
    ["a separator", 1],
    ["a disabled entry", 2],
    ["an index past the end", 9],
  ])("%s runs nothing", async (_, chosen) => {
    const { layer, showNativeMenu } = await load();
    layer.answer("plugin:menu|popup", () => chosen);
    const ran: string[] = [];
    await showNativeMenu([{ text: "A", action: () => ran.push("a") }, "separator", { text: "B", enabled: false, action: () => ran.push("b") }]);
    expect(ran).toEqual([]);
  });

  test("a refusal reaches the caller as its message", async () => {
    const { layer, showNativeMenu } = await load();
    layer.answer("plugin:menu|popup", () => { throw "platform error: the menu could not be shown"; });
    await expect(showNativeMenu([{ text: "A" }])).rejects.toEqual({ message: "platform error: the menu could not be shown" });
  });
});
