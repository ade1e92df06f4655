// What the inspector's actions send and change, against a scripted back end: the camera cut-out
// (progress, the outcome bound to its recording, one run at a time, the listener gone in every
// outcome), a prepared background picture, and saved looks through the settings store.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import type { AppSettings, EditorProject, EditorState, StylePreset } from "../../src/ipc";
import { deferred, loadLayer, settingsFixture, settle, type Layer } from "../backEnd";

type Editor = typeof import("../../src/editor/store");
type Cutout = typeof import("../../src/editor/inspector/cameraCutout");
type Pictures = typeof import("../../src/editor/inspector/BackgroundPicker");
type Presets = typeof import("../../src/editor/inspector/presets");
type Looks = typeof import("../../src/editor/inspector/lookDefaults");

let layer: Layer;
let editor: Editor;
let cutout: Cutout;
let pictures: Pictures;
let presets: Presets;
let looks: Looks;
let listeners: (name: string) => number;
const store = () => editor.editorStore.getState();
const toasts = () => layer.stores.toastStore.getState().toasts.map((toast) => [toast.tone, toast.message]);

function editorState(id: string, extra: Partial<EditorState> = {}): EditorState {
  const project = {
    version: 1, style: looks.completeStyle({ padding: 0.1, crop: { x: 0.1, y: 0.2, w: 0.5, h: 0.5 } }),
    zoom: { auto: false, defaultScale: 2, regions: [] }, segments: [{ startMs: 0, endMs: 5000, speed: 1 }],
    audio: {}, masks: [],
  } as unknown as EditorProject;
  return {
    recording: { id, title: id, kind: "screen", createdAt: "2026-01-01T00:00:00Z", durationMs: 5000, bundlePath: `/r/${id}.pellix` },
    project, hasCursor: true, hasWebcam: true, hasCameraCutout: false, hasKeys: false, audioTracks: [], clicks: [], ...extra,
  };
}

async function open(id: string, extra: Partial<EditorState> = {}) {
  layer.answer("load_editor", () => editorState(id, extra));
  await store().load(id);
}

beforeEach(async () => {
  layer = await loadLayer();
  editor = await import("../../src/editor/store");
  cutout = await import("../../src/editor/inspector/cameraCutout");
  pictures = await import("../../src/editor/inspector/BackgroundPicker");
  presets = await import("../../src/editor/inspector/presets");
  looks = await import("../../src/editor/inspector/lookDefaults");
  listeners = (await import("../../src/ipc/transport")).listenerCountForTesting;
  layer.answer("preview_plan", () => ({ intervalMs: 33, frames: [] }));
  layer.answer("save_editor", (args) => args.project);
});

// A save a test leaves waiting would be sent by its module's own timer while a later test runs,
// through that test's back end, as a save of a document the later test never edited.
afterEach(async () => {
  await store().flush();
});

describe("removing the camera's background", () => {
  const run = () => cutout.cameraCutoutStore.getState().run;
  const removing = () => store().project?.style.camera.removeBackground;

  test("the cut-out is made with its progress shown, then background removal is on; a later switch sends nothing", async () => {
    await open("a");
    const answer = deferred<null>();
    layer.answer("prepare_camera_cutout", () => answer.promise);
    const made = cutout.cameraCutoutStore.getState().removeBackground("a");
    expect(run()).toEqual({ id: "a", progress: 0 });
    await settle();
    expect(listeners(cutout.cutoutProgressEvent)).toBe(1);
    for (const [payload, shown] of [[0.02, 0.02], [0.5, 0.5], [null, 0.5], ["much", 0.5], [1.5, 1]] as const) {
      layer.emit(cutout.cutoutProgressEvent, payload);
      expect(run()?.progress).toBe(shown);
    }
    // A second switch while it runs starts nothing.
    await cutout.cameraCutoutStore.getState().removeBackground("a");
    expect(layer.callsOf("prepare_camera_cutout")).toEqual([{ id: "a" }]);
    answer.resolve(null);
    await made;
    expect(run()).toBeNull();
    expect(listeners(cutout.cutoutProgressEvent)).toBe(0);
    expect(store().hasCameraCutout).toBe(true);
    expect(removing()).toBe(true);

    store().update((project) => { project.style.camera.removeBackground = false; });
    await cutout.cameraCutoutStore.getState().removeBackground("a");
    expect(removing()).toBe(true);
    expect(layer.callsOf("prepare_camera_cutout")).toHaveLength(1);
  });

  test("a failure shows its text, leaves background removal off, and removes the listener", async () => {
    await open("a");
    layer.answer("prepare_camera_cutout", () => { throw { message: "platform error: Background removal failed: no camera video" }; });
    await cutout.cameraCutoutStore.getState().removeBackground("a");
    expect(toasts()).toEqual([["error", "platform error: Background removal failed: no camera video"]]);
    expect(run()).toBeNull();
    expect(listeners(cutout.cutoutProgressEvent)).toBe(0);
    expect(store().hasCameraCutout).toBe(false);
    expect(removing()).toBe(false);
  });

  test("a run that ends after another recording was opened changes nothing in that document", async () => {
    await open("a");
    const answer = deferred<null>();
    layer.answer("prepare_camera_cutout", () => answer.promise);
    const made = cutout.cameraCutoutStore.getState().removeBackground("a");
    await open("b");
    vi.useFakeTimers();
    try {
      answer.resolve(null);
      await made;
      expect(store()).toMatchObject({ id: "b", hasCameraCutout: false });
      expect(removing()).toBe(false);
      await vi.advanceTimersByTimeAsync(1000);
    } finally {
      vi.useRealTimers();
    }
    expect(layer.callsOf("save_editor")).toEqual([]);
    expect(listeners(cutout.cutoutProgressEvent)).toBe(0);
  });

  test("the run goes on while its document is left and opened again, and ends in it", async () => {
    await open("a");
    const answer = deferred<null>();
    layer.answer("prepare_camera_cutout", () => answer.promise);
    const made = cutout.cameraCutoutStore.getState().removeBackground("a");
    await open("b");
    // No run of its own for the other recording while one goes.
    await cutout.cameraCutoutStore.getState().removeBackground("b");
    expect(layer.callsOf("prepare_camera_cutout")).toEqual([{ id: "a" }]);
    await open("a");
    expect(run()?.id).toBe("a");
    answer.resolve(null);
    await made;
    expect(store().hasCameraCutout).toBe(true);
    expect(removing()).toBe(true);
  });

  test("with the cut-out made already, the switch only sets the field", async () => {
    await open("a", { hasCameraCutout: true });
    await cutout.cameraCutoutStore.getState().removeBackground("a");
    expect(removing()).toBe(true);
    expect(layer.callsOf("prepare_camera_cutout")).toEqual([]);
  });
});

describe("a background picture", () => {
  const background = () => store().project?.style.background;
  const start = { type: "gradient", from: "#6366f1", to: "#ec4899", angle: 135 };

  beforeEach(async () => {
    await open("a");
    store().update((project) => { project.style.background = structuredClone(start) as never; });
  });

  const cases: [string, () => unknown, object, string[][]][] = [
    ["a prepared copy becomes the background", () => "/d/backgrounds/1f.jpg", { type: "image", path: "/d/backgrounds/1f.jpg", blur: 0 }, []],
    ["a cancelled dialog changes nothing", () => null, start, []],
    ["a failure shows its text and changes nothing", () => { throw { message: "invalid input: Pellix can't read that picture. Try a JPEG, PNG or HEIC." }; },
      start, [["error", "invalid input: Pellix can't read that picture. Try a JPEG, PNG or HEIC."]]],
  ];
  test.each(cases)("%s", async (_, answer, after, shown) => {
    layer.answer("prepare_background", answer);
    await pictures.preparePicture("/usr/share/backgrounds/a.png");
    expect(layer.callsOf("prepare_background")).toEqual([{ source: "/usr/share/backgrounds/a.png" }]);
    expect(background()).toEqual(after);
    expect(toasts()).toEqual(shown);
  });

  test("a picture prepared for a document no longer open is not put in the new one", async () => {
    const answer = deferred<string>();
    layer.answer("prepare_background", () => answer.promise);
    const preparing = pictures.preparePicture(null);
    await open("b");
    answer.resolve("/d/backgrounds/2.jpg");
    await preparing;
    expect(layer.callsOf("prepare_background")).toEqual([{ source: null }]);
    expect(store().id).toBe("b");
    expect(background()).toEqual({ type: "none" });
  });
});

describe("saved looks", () => {
  const saved = () => layer.stores.settingsStore.getState().settings;
  const named = (name: string): StylePreset => ({ name, style: looks.completeStyle({ padding: 0.02 }) });

  beforeEach(async () => {
    layer.answer("get_settings", () => ({ ...settingsFixture(), stylePresets: [named("One"), named("Two")], defaultStyle: null }));
    await layer.stores.settingsStore.getState().load();
    await open("a");
  });

  test("an empty name with two saved saves \"Look 3\" with a copy of the look, and says so", async () => {
    layer.answer("update_settings", (args) => args.settings);
    await presets.savePreset("   ");
    const sent = layer.callsOf("update_settings")[0].settings as AppSettings;
    expect(sent.stylePresets.map((preset) => preset.name)).toEqual(["One", "Two", "Look 3"]);
    expect(sent.stylePresets[2].style).toEqual(store().project?.style);
    expect(toasts()).toEqual([["info", "Saved \"Look 3\"."]]);
  });

  test("a failed save puts the presets back and shows why, after the action's own toast", async () => {
    layer.answer("update_settings", () => { throw { message: "I/O error: No space left on device" }; });
    await presets.savePreset("Demo");
    expect(saved()?.stylePresets.map((preset) => preset.name)).toEqual(["One", "Two"]);
    expect(toasts()).toEqual([["info", "Saved \"Demo\"."], ["error", "I/O error: No space left on device"]]);
  });

  test("removing the second leaves the first; the look for new recordings keeps the crop", async () => {
    layer.answer("update_settings", (args) => args.settings);
    await presets.removePreset(1);
    expect(saved()?.stylePresets.map((preset) => preset.name)).toEqual(["One"]);
    await presets.makeDefaultLook();
    expect(saved()?.defaultStyle).toEqual(store().project?.style);
    expect(saved()?.defaultStyle?.crop).toEqual({ x: 0.1, y: 0.2, w: 0.5, h: 0.5 });
    expect(toasts()).toEqual([["info", "New recordings will start with this look."]]);
  });

  test("applying a preset keeps the document's crop", () => {
    presets.applyPreset({ name: "Wide", style: { ...named("Wide").style, crop: { x: 0, y: 0, w: 1, h: 1 }, padding: 0.2 } });
    expect(store().project?.style).toMatchObject({ padding: 0.2, crop: { x: 0.1, y: 0.2, w: 0.5, h: 0.5 } });
  });
});
