// The export sheet against a scripted back end: which destination preset the settings match and
// what choosing one changes; the export store's transitions as the main window's event wiring
// feeds it; and the sheet's own settings, copied once per document with its caption languages
// read at every opening.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import type { AspectRatio, EditorState, ExportSettings } from "../src/ipc";
import { deferred, loadLayer, settle, settingsFixture, type Layer } from "./backEnd";

type Presets = typeof import("../src/editor/export/presets");
type Store = typeof import("../src/editor/export/exportStore");
type Sheet = typeof import("../src/editor/export/sheetSettings");

let layer: Layer;
let presets: Presets;
let exports: Store;
let sheet: Sheet;
let disconnect: () => void;

const settingsOf = (format: ExportSettings["format"], resolution: ExportSettings["resolution"], fps: number,
  quality: ExportSettings["quality"], extra: Partial<ExportSettings> = {}): ExportSettings =>
  ({ format, resolution, fps, quality, burnInCaptions: null, captionFiles: true, ...extra });

const store = () => exports.exportStore.getState();
const toasts = () => layer.stores.toastStore.getState().toasts.map((toast) => [toast.tone, toast.message]);
const event = (payload: Record<string, unknown>) => layer.emit("pellix-event", payload);

beforeEach(async () => {
  layer = await loadLayer();
  presets = await import("../src/editor/export/presets");
  exports = await import("../src/editor/export/exportStore");
  sheet = await import("../src/editor/export/sheetSettings");
  disconnect = layer.stores.connectAppEvents();
  await settle();
  layer.calls.length = 0;
});
afterEach(() => disconnect?.());

describe("matching presets", () => {
  const youtube = settingsOf("mp4", "p1080", 60, "high");
  const x = settingsOf("mp4", "p1080", 30, "high");
  const slack = settingsOf("mp4", "p1080", 30, "standard");
  const cases: Array<{ name: string; settings: ExportSettings; aspect: AspectRatio | undefined; chosen?: string; expected: string | null }> = [
    // The default options on a document that follows the recording: no 16:9 preset.
    { name: "default options, auto shape", settings: youtube, aspect: "auto", expected: null },
    { name: "default options, 16:9", settings: youtube, aspect: "wide", expected: "youtube" },
    { name: "4K on 16:9", settings: settingsOf("mp4", "p2160", 60, "high"), aspect: "wide", expected: "youtube4k" },
    { name: "Slack still matches an auto shape", settings: slack, aspect: "auto", expected: "slack" },
    { name: "Slack matches a 9:16 shape too", settings: slack, aspect: "vertical", expected: "slack" },
    { name: "GIF matches any rate and quality", settings: settingsOf("gif", "p720", 60, "max"), aspect: "auto", expected: "gif" },
    { name: "GIF at another resolution", settings: settingsOf("gif", "p1080", 30, "standard"), aspect: "auto", expected: null },
    // Equal settings: the first, unless the user chose the other and the settings still match it.
    { name: "X first", settings: x, aspect: "wide", expected: "x" },
    { name: "LinkedIn stays chosen", settings: x, aspect: "wide", chosen: "linkedin", expected: "linkedin" },
    { name: "LinkedIn changed to 60 fps", settings: youtube, aspect: "wide", chosen: "linkedin", expected: "youtube" },
    { name: "Reels first", settings: x, aspect: "vertical", expected: "reels" },
    { name: "TikTok stays chosen", settings: x, aspect: "vertical", chosen: "tiktok", expected: "tiktok" },
    { name: "TikTok chosen, shape back to 16:9", settings: x, aspect: "wide", chosen: "tiktok", expected: "x" },
    // A missing shape matches only presets without one.
    { name: "no shape, X settings", settings: x, aspect: undefined, expected: null },
    { name: "no shape, Slack settings", settings: slack, aspect: undefined, expected: "slack" },
    { name: "a stored 24 fps", settings: settingsOf("mp4", "p1080", 24, "high"), aspect: "wide", expected: null },
    { name: "MOV", settings: settingsOf("mov", "p1080", 30, "high"), aspect: "wide", expected: null },
  ];
  test.each(cases)("$name", ({ settings, aspect, chosen, expected }) => {
    expect(presets.matchingPreset(settings, aspect, (chosen ?? null) as never)?.id ?? null).toBe(expected);
  });

  test("choosing a preset takes its four settings; one with captions burns in the first language when there is one", () => {
    const reels = presets.presets.find((preset) => preset.id === "reels")!;
    const slackPreset = presets.presets.find((preset) => preset.id === "slack")!;
    const start = settingsOf("gif", "source", 60, "max", { burnInCaptions: "fr", captionFiles: false });
    expect(presets.withPreset(start, reels, ["de", "en"]))
      .toEqual(settingsOf("mp4", "p1080", 30, "high", { burnInCaptions: "de", captionFiles: false }));
    expect(presets.withPreset(start, reels, []).burnInCaptions).toBe("fr");
    expect(presets.withPreset(start, slackPreset, ["de"]).burnInCaptions).toBe("fr");
  });

  test.each([
    ["mp4 with languages", settingsOf("mp4", "p1080", 30, "high"), ["en"], true],
    ["mp4 without languages", settingsOf("mp4", "p1080", 30, "high"), [], false],
    ["gif with languages", settingsOf("gif", "p720", 30, "standard"), ["en"], false],
  ])("caption files are sent only where the form offers them: %s", (_, settings, languages, expected) => {
    expect(presets.settingsToSend(settings, languages).captionFiles).toBe(expected);
  });

  test("a burned-in language the recording has no captions in is taken off", () => {
    expect(presets.withKnownLanguage(settingsOf("mp4", "p1080", 30, "high", { burnInCaptions: "fr" }), ["en", "de"]).burnInCaptions).toBeNull();
    expect(presets.withKnownLanguage(settingsOf("mp4", "p1080", 30, "high", { burnInCaptions: "de" }), ["en", "de"]).burnInCaptions).toBe("de");
  });
});

describe("the export store", () => {
  const settings = settingsOf("mp4", "p1080", 30, "standard");

  async function started(id = "a") {
    layer.answer("export_recording", () => null);
    store().show();
    await store().start(id, settings);
  }

  test("start sends the recording and settings once, even when pressed twice", async () => {
    layer.answer("export_recording", () => null);
    const first = store().start("a", settings);
    const second = store().start("a", settings);
    await Promise.all([first, second]);
    expect(layer.callsOf("export_recording")).toEqual([{ id: "a", settings }]);
    expect(store()).toMatchObject({ phase: "exporting", recordingId: "a", progress: 0, path: null, error: null });
  });

  test("an immediate refusal is the form's error, with no toast", async () => {
    const message = "invalid input: frame rate must be 24, 25, 30, 50 or 60";
    layer.answer("export_recording", () => { throw { message }; });
    await store().start("a", { ...settings, fps: 29 });
    expect(store()).toMatchObject({ phase: "failed", error: message });
    expect(toasts()).toEqual([]);
    // Shown again, the form starts clean.
    store().show();
    expect(store()).toMatchObject({ phase: "idle", error: null });
  });

  test("progress of the followed export rises and never moves back; another recording's is ignored", async () => {
    await started();
    const seen: number[] = [];
    for (const [id, progress] of [["a", 0], ["a", 0.25], ["b", 0.9], ["a", 0.2], ["a", 0.5]] as const) {
      event({ type: "exportProgress", id, progress });
      seen.push(store().progress);
    }
    expect(seen).toEqual([0, 0.25, 0.25, 0.25, 0.5]);
    event({ type: "exportFinished", id: "b", path: "/x/b.mp4" });
    event({ type: "exportFailed", id: "b", message: "disk full" });
    expect(store()).toMatchObject({ phase: "exporting", recordingId: "a", progress: 0.5 });
    // The event wiring still says another export failed.
    expect(toasts()).toEqual([["error", "Export failed: disk full"]]);
  });

  test.each([
    ["open", true, []],
    ["closed", false, [["info", "Export finished."]]],
  ])("a finish while the sheet is %s", async (_, open, expected) => {
    await started();
    if (!open) store().close();
    event({ type: "exportFinished", id: "a", path: "/r/Exports/Demo.mp4" });
    expect(store()).toMatchObject({ phase: "done", progress: 1, path: "/r/Exports/Demo.mp4" });
    expect(toasts()).toEqual(expected);
    // Reopened, the sheet shows the form.
    store().show();
    expect(store().phase).toBe("idle");
  });

  test.each([
    ["Export Cancelled.", "idle", null, []],
    ["pellix_export: CANCELLED by the caller", "idle", null, []],
    ["platform error: could not open the movie", "failed", "platform error: could not open the movie",
      [["error", "Export failed: platform error: could not open the movie"]]],
  ])("a failure %j", async (message, phase, error, expected) => {
    await started();
    event({ type: "exportFailed", id: "a", message });
    expect(store()).toMatchObject({ phase, error });
    expect(toasts()).toEqual(expected);
  });

  test("show while exporting keeps the progress; Export again returns from the result to the form", async () => {
    await started();
    event({ type: "exportProgress", id: "a", progress: 0.4 });
    store().close();
    store().show();
    expect(store()).toMatchObject({ open: true, phase: "exporting", progress: 0.4 });
    event({ type: "exportFinished", id: "a", path: "/r/Exports/Demo.mp4" });
    store().again();
    expect(store().phase).toBe("idle");
  });

  test("cancel stops the followed export when it is the one running, and never another recording's", async () => {
    await started("a");
    layer.answer("cancel_export", () => null);
    // Still queued behind another recording's export: nothing is cancelled yet.
    layer.answer("exporting_recording", () => "other");
    await store().cancel();
    expect(layer.callsOf("cancel_export")).toEqual([]);
    // Its first report says it runs now: the cancel goes out then, once.
    event({ type: "exportProgress", id: "other", progress: 0.7 });
    expect(layer.callsOf("cancel_export")).toEqual([]);
    event({ type: "exportProgress", id: "a", progress: 0 });
    event({ type: "exportProgress", id: "a", progress: 0.01 });
    await settle();
    expect(layer.callsOf("cancel_export")).toHaveLength(1);

    layer.calls.length = 0;
    event({ type: "exportFailed", id: "a", message: "Export cancelled" });
    await started("b");
    layer.answer("exporting_recording", () => "b");
    await store().cancel();
    await settle();
    expect(layer.callsOf("cancel_export")).toHaveLength(1);
  });

  test("the export button's progress is the followed export's, for its recording only", async () => {
    const hook = await import("../src/editor/exportSheet");
    await started("a");
    event({ type: "exportProgress", id: "a", progress: 0.42 });
    expect(hook.exportSheet.progressOf("a")).toBe(0.42);
    expect(hook.exportSheet.progressOf("b")).toBeNull();
    expect(hook.exportSheet.isOpen()).toBe(true);
    event({ type: "exportFinished", id: "a", path: "/r/Exports/Demo.mp4" });
    expect(hook.exportSheet.progressOf("a")).toBeNull();
  });
});

describe("the sheet's own settings", () => {
  function editorState(id: string): EditorState {
    return {
      recording: { id, title: id, kind: "screen", createdAt: "2026-01-01T00:00:00Z", durationMs: 4000, bundlePath: `/r/${id}.pellix` },
      project: {
        version: 1, style: { aspect: "auto" }, zoom: { auto: false, defaultScale: 2, regions: [] },
        segments: [{ startMs: 0, endMs: 4000, speed: 1 }], audio: {}, masks: [],
      },
      hasCursor: false, hasWebcam: false, hasCameraCutout: false, hasKeys: false, audioTracks: [], clicks: [],
    } as unknown as EditorState;
  }

  const stored = settingsOf("mp4", "p1080", 60, "high", { burnInCaptions: "fr" });

  beforeEach(async () => {
    layer.answer("get_settings", () => ({ ...settingsFixture(), export: stored }));
    layer.answer("load_editor", ({ id }) => editorState(id as string));
    layer.answer("save_editor", ({ project }) => project);
    layer.answer("preview_plan", () => ({ intervalMs: 33, frames: [] }));
    await layer.stores.settingsStore.getState().load();
  });

  test("copied once per document, languages read at every opening, an unknown burned-in language taken off", async () => {
    // The window's copy of the settings predates the last export, which told no window.
    layer.stores.settingsStore.setState({ settings: { ...settingsFixture(), export: settingsOf("gif", "p720", 30, "standard") } });
    let languages = ["en", "de", "en"];
    layer.answer("caption_languages", () => languages);
    await sheet.sheetSettings.getState().prepare("a");
    expect(sheet.sheetSettings.getState()).toMatchObject({ documentId: "a", languages: ["en", "de"], settings: { ...stored, burnInCaptions: null } });
    sheet.sheetSettings.getState().change({ fps: 30 });

    // Reopened on the same document: the user's change stays, the languages are read again.
    languages = [];
    await sheet.sheetSettings.getState().prepare("a");
    expect(sheet.sheetSettings.getState()).toMatchObject({ languages: [], settings: { fps: 30 } });
    expect(layer.callsOf("caption_languages")).toEqual([{ id: "a" }, { id: "a" }]);

    // Another document starts again from the stored options; a failed list is empty.
    layer.answer("caption_languages", () => { throw { message: "not found: recording b" }; });
    await sheet.sheetSettings.getState().prepare("b");
    expect(sheet.sheetSettings.getState()).toMatchObject({ documentId: "b", languages: [], settings: { fps: 60 } });
  });

  test("a document opened while the first opening reads stays with its own settings", async () => {
    const slow = deferred<string[]>();
    layer.answer("caption_languages", ({ id }) => (id === "a" ? slow.promise : ["de"]));
    const first = sheet.sheetSettings.getState().prepare("a");
    await sheet.sheetSettings.getState().prepare("b");
    slow.resolve(["en"]);
    await first;
    expect(sheet.sheetSettings.getState()).toMatchObject({ documentId: "b", languages: ["de"] });
  });

  test("Reels burns in the first language and turns the document to 9:16, saved 400 ms later", async () => {
    vi.useFakeTimers();
    try {
      const editor = await import("../src/editor/store");
      await editor.editorStore.getState().load("a");
      layer.answer("caption_languages", () => ["de", "en"]);
      await sheet.sheetSettings.getState().prepare("a");
      const reels = presets.presets.find((preset) => preset.id === "reels")!;
      sheet.sheetSettings.getState().choose(reels);
      expect(sheet.sheetSettings.getState()).toMatchObject({ chosen: "reels", settings: { fps: 30, burnInCaptions: "de" } });
      expect(editor.editorStore.getState().project?.style.aspect).toBe("vertical");
      await vi.advanceTimersByTimeAsync(399);
      expect(layer.callsOf("save_editor")).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      await settle();
      expect(layer.callsOf("save_editor").map(({ project }) => (project as { style: { aspect: string } }).style.aspect)).toEqual(["vertical"]);
      // The same shape again changes nothing in the document.
      const tiktok = presets.presets.find((preset) => preset.id === "tiktok")!;
      sheet.sheetSettings.getState().choose(tiktok);
      await vi.advanceTimersByTimeAsync(500);
      expect(layer.callsOf("save_editor")).toHaveLength(1);
      expect(presets.matchingPreset(sheet.sheetSettings.getState().settings!, "vertical", sheet.sheetSettings.getState().chosen)?.id).toBe("tiktok");
    } finally {
      vi.useRealTimers();
    }
  });
});
