// The editor's document store against a scripted back end: loading (a later load wins, a failed
// one rejects), saving (one save per burst, one at a time, a waiting save flushed before a switch,
// failures shown and retried), plans (stale replies dropped), the edits of the playhead and the
// selection, the automatic edits, and the command menu's commands and search.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import type { EditorProject, EditorState } from "../src/ipc";
import { deferred, loadLayer, settle, type Layer } from "./backEnd";

type Editor = typeof import("../src/editor/store");
type Menu = typeof import("../src/editor/menu/menuCommands");

let layer: Layer;
let editor: Editor;
let menu: Menu;
const store = () => editor.editorStore.getState();
const toasts = () => layer.stores.toastStore.getState().toasts.map((toast) => [toast.tone, toast.message]);

function project(durationMs = 10000): EditorProject {
  return {
    version: 1,
    style: {
      aspect: "auto", deviceFrame: false,
      cursor: { visible: true, size: 1.5, smoothing: 0.6, hideWhenIdle: true, clickEffect: true, motionBlur: true, loopPosition: false, clickSound: false, look: "macos" },
      camera: { followFace: false },
    },
    zoom: { auto: false, defaultScale: 2, regions: [] },
    segments: [{ startMs: 0, endMs: durationMs, speed: 1 }],
    audio: { systemVolume: 1, micVolume: 1, normalize: true, reduceNoise: false, echoCancellation: false, music: null, voiceMode: false },
    masks: [],
  } as unknown as EditorProject;
}

function editorState(id: string, durationMs = 10000, extra: Partial<EditorState> = {}): EditorState {
  return {
    recording: { id, title: `Title ${id}`, kind: "screen", createdAt: "2026-01-01T00:00:00Z", durationMs, bundlePath: `/r/${id}.pellix` },
    project: project(durationMs), hasCursor: true, hasWebcam: false, hasCameraCutout: false, hasKeys: false,
    audioTracks: ["system"], clicks: [1000], ...extra,
  };
}

async function open(id = "a", state = editorState(id)) {
  layer.answer("load_editor", () => state);
  await store().load(id);
}

const savedProjects = () => layer.callsOf("save_editor").map((args) => [args.id, (args.project as EditorProject).segments]);

beforeEach(async () => {
  layer = await loadLayer();
  editor = await import("../src/editor/store");
  menu = await import("../src/editor/menu/menuCommands");
  layer.answer("preview_plan", () => ({ intervalMs: 33, frames: [] }));
  layer.answer("save_editor", (args) => args.project);
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("loading", () => {
  test("a load answers the document and what the recording holds, then asks for a plan 120 ms later", async () => {
    await open("a", editorState("a", 10000, { hasCameraCutout: undefined as unknown as boolean, clicks: undefined as unknown as number[] }));
    expect(store()).toMatchObject({ id: "a", hasCursor: true, hasCameraCutout: false, clicks: [], audioTracks: ["system"], plan: null });
    await vi.advanceTimersByTimeAsync(119);
    expect(layer.callsOf("preview_plan")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(layer.callsOf("preview_plan")).toHaveLength(1);
    expect(store().plan).toEqual({ intervalMs: 33, frames: [] });
  });

  test("of two quick loads, the later wins", async () => {
    const first = deferred<EditorState>();
    const answers: Record<string, Promise<EditorState>> = { a: first.promise, b: Promise.resolve(editorState("b", 7000)) };
    layer.answer("load_editor", (args) => answers[args.id as string]);
    const loadingA = store().load("a");
    await vi.advanceTimersByTimeAsync(0);
    const loadingB = store().load("b");
    await loadingB;
    first.resolve(editorState("a", 5000));
    await loadingA;
    expect(store().id).toBe("b");
    expect(store().recording?.durationMs).toBe(7000);
  });

  test("a failed load rejects with the command's message and leaves no document", async () => {
    layer.answer("load_editor", () => { throw { message: "not found: recording x" }; });
    await expect(store().load("x")).rejects.toThrow("not found: recording x");
    expect(store()).toMatchObject({ id: "x", project: null, currentMs: 0, playing: false });
  });
});

describe("saving", () => {
  test("five edits 100 ms apart send one save 400 ms after the last; saving holds from the first edit to its end", async () => {
    await open();
    const answer = deferred<EditorProject>();
    layer.answer("save_editor", () => answer.promise);
    const seen: boolean[] = [];
    const unsubscribe = editor.editorStore.subscribe((state) => seen.push(state.saving));
    for (let move = 1; move <= 5; move++) {
      store().update((draft) => { draft.segments[0].endMs = 10000 - move * 100; });
      expect(store().saving).toBe(true);
      await vi.advanceTimersByTimeAsync(100);
    }
    await vi.advanceTimersByTimeAsync(299);
    expect(layer.callsOf("save_editor")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(savedProjects()).toEqual([["a", [{ startMs: 0, endMs: 9500, speed: 1 }]]]);
    expect(store().saving).toBe(true);
    answer.resolve(project());
    await store().flush();
    expect(store().saving).toBe(false);
    unsubscribe();
    expect(seen.slice(0, -1).every(Boolean)).toBe(true);
    expect(seen.at(-1)).toBe(false);
  });

  test("saving stays true while a newer edit waits behind a save that has ended", async () => {
    await open();
    const answer = deferred<EditorProject>();
    layer.answer("save_editor", () => answer.promise);
    store().update((draft) => { draft.segments[0].endMs = 9000; });
    await vi.advanceTimersByTimeAsync(400);
    store().update((draft) => { draft.segments[0].endMs = 8000; });
    answer.resolve(project());
    await settle();
    expect(store().saving).toBe(true);
    layer.answer("save_editor", (args) => args.project);
    await vi.advanceTimersByTimeAsync(400);
    await store().flush();
    expect(store().saving).toBe(false);
    expect(savedProjects().map(([, segments]) => segments)).toEqual([
      [{ startMs: 0, endMs: 9000, speed: 1 }], [{ startMs: 0, endMs: 8000, speed: 1 }]]);
  });

  test("an edit, then another recording at once: the first is saved with its own id and document before the switch", async () => {
    await open("a");
    store().update((draft) => { draft.segments = [{ startMs: 0, endMs: 3000, speed: 1 }, { startMs: 3000, endMs: 10000, speed: 1 }]; });
    await open("b", editorState("b", 6000));
    await vi.advanceTimersByTimeAsync(1000);
    expect(savedProjects()).toEqual([["a", [{ startMs: 0, endMs: 3000, speed: 1 }, { startMs: 3000, endMs: 10000, speed: 1 }]]]);
    // The new document is read only once the old one is written.
    const order = layer.calls.map(([name]) => name).filter((name) => name !== "preview_plan");
    expect(order).toEqual(["load_editor", "save_editor", "load_editor"]);
  });

  test("saves run one at a time, the newest last", async () => {
    await open();
    const answers = [deferred<EditorProject>(), deferred<EditorProject>()];
    let asked = 0;
    layer.answer("save_editor", () => answers[asked++].promise);
    store().update((draft) => { draft.segments[0].endMs = 9000; });
    await vi.advanceTimersByTimeAsync(400);
    store().update((draft) => { draft.segments[0].endMs = 8000; });
    await vi.advanceTimersByTimeAsync(400);
    await settle();
    expect(savedProjects()).toHaveLength(1);
    answers[0].resolve(project());
    await settle();
    expect(savedProjects().map(([, segments]) => segments)).toEqual([
      [{ startMs: 0, endMs: 9000, speed: 1 }], [{ startMs: 0, endMs: 8000, speed: 1 }]]);
    expect(store().saving).toBe(true);
    answers[1].resolve(project());
    await store().flush();
    expect(store().saving).toBe(false);
  });

  test("a failed save: an error toast, not saved until a save succeeds, tried again every 10 s and at the next edit, never rolled back", async () => {
    await open();
    let fail = true;
    layer.answer("save_editor", (args) => {
      if (fail) throw { message: "I/O error: Is a directory" };
      return args.project;
    });
    store().update((draft) => { draft.segments[0].endMs = 9000; });
    await vi.advanceTimersByTimeAsync(400);
    await store().flush();
    expect(toasts()).toEqual([["error", "I/O error: Is a directory"]]);
    expect(store()).toMatchObject({ saving: false, unsaved: true });
    expect(store().project?.segments).toEqual([{ startMs: 0, endMs: 9000, speed: 1 }]);
    await vi.advanceTimersByTimeAsync(10000);
    await store().flush();
    expect(layer.callsOf("save_editor")).toHaveLength(2);
    expect(store().unsaved).toBe(true);
    store().update((draft) => { draft.segments[0].endMs = 8500; });
    await vi.advanceTimersByTimeAsync(400);
    await store().flush();
    expect(layer.callsOf("save_editor")).toHaveLength(3);
    fail = false;
    await vi.advanceTimersByTimeAsync(10000);
    await store().flush();
    expect(savedProjects().at(-1)).toEqual(["a", [{ startMs: 0, endMs: 8500, speed: 1 }]]);
    expect(store()).toMatchObject({ saving: false, unsaved: false });
    await vi.advanceTimersByTimeAsync(30000);
    expect(layer.callsOf("save_editor")).toHaveLength(4);
  });
});

test("a plan reply overtaken by the reply to a later request is dropped", async () => {
  await open();
  const slow = deferred<unknown>();
  const replies = [slow.promise, Promise.resolve({ intervalMs: 33, frames: [{ t: 0 }] })];
  layer.answer("preview_plan", () => replies.shift());
  await vi.advanceTimersByTimeAsync(120);
  store().update((draft) => { draft.segments[0].endMs = 9000; });
  await vi.advanceTimersByTimeAsync(120);
  await settle();
  expect(store().plan?.frames).toEqual([{ t: 0 }]);
  slow.resolve({ intervalMs: 33, frames: [] });
  await settle();
  expect(store().plan?.frames).toEqual([{ t: 0 }]);
});

describe("edits at the playhead and of the selection", () => {
  test.each([
    [99, [[0, 10000]]],
    [9901, [[0, 10000]]],
    [1234.6, [[0, 1235], [1235, 10000]]],
    [Number.NaN, [[0, 10000]]],
  ])("split with the playhead at %d", async (at, parts) => {
    await open();
    store().setCurrent(at);
    store().splitAtPlayhead();
    expect(store().project?.segments.map((part) => [part.startMs, part.endMs])).toEqual(parts);
  });

  test("deleting the only kept part is refused with a toast and keeps the selection; deleting one of two clears it", async () => {
    await open();
    store().select({ kind: "segment", index: 0 });
    store().deleteSelection();
    expect(toasts()).toEqual([["error", "Keep at least one part of the recording."]]);
    expect(store().selection).toEqual({ kind: "segment", index: 0 });
    store().setCurrent(4000);
    store().splitAtPlayhead();
    store().deleteSelection();
    expect(store().project?.segments).toEqual([{ startMs: 4000, endMs: 10000, speed: 1 }]);
    expect(store().selection).toBeNull();
  });

  test("an edit that leaves no kept part, or writes a time that is no number, is refused", async () => {
    await open();
    const before = store().project;
    expect(store().update((draft) => { draft.segments = []; })).toBe(false);
    expect(store().update((draft) => { draft.segments[0].endMs = Number.NaN; })).toBe(false);
    expect(store().project).toBe(before);
    expect(toasts()).toEqual([["error", "Keep at least one part of the recording."]]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(layer.callsOf("save_editor")).toEqual([]);
  });

  test.each([
    ["1 s before the end", 9000, true, { startMs: 9000, endMs: 10000, focus: { type: "cursor" } }],
    ["100 ms before the end", 9900, true, { startMs: 9700, endMs: 10000, focus: { type: "cursor" } }],
    ["at the very end", 10000, true, { startMs: 9700, endMs: 10000, focus: { type: "cursor" } }],
    ["without a recorded cursor", 2000, false, { startMs: 2000, endMs: 5000, focus: { type: "point", x: 0.5, y: 0.5 } }],
  ])("a zoom added %s", async (_, at, hasCursor, expected) => {
    await open("a", editorState("a", 10000, { hasCursor }));
    store().update((draft) => { draft.zoom.regions = [{ startMs: 0, endMs: 1000, scale: 3, focus: { type: "cursor" }, loupe: false }]; });
    store().setCurrent(at);
    store().addZoomAtPlayhead();
    expect(store().project?.zoom.regions[1]).toEqual({ ...expected, scale: 2, loupe: false });
    expect(store().selection).toEqual({ kind: "zoom", index: 1 });
  });

  test("zooms from clicks that answer none: no regions, auto on, the toast with the plural", async () => {
    await open();
    layer.answer("auto_zoom_regions", () => []);
    store().select({ kind: "segment", index: 0 });
    await store().regenerateZoom();
    expect(store().project?.zoom).toMatchObject({ regions: [], auto: true });
    expect(store().selection).toBeNull();
    expect(toasts()).toEqual([["info", "0 zooms from your clicks."]]);
    expect(layer.callsOf("auto_zoom_regions")).toEqual([{ id: "a", scale: 2 }]);
  });
});

describe("the command menu", () => {
  const labels = (query: string) => menu.matchCommands(menu.menuCommands(), query).map((command) => command.label);

  test("lists its commands in order, with the Linux names for the cursor look and the export key", async () => {
    await open();
    const list = menu.menuCommands();
    expect(list.map((command) => command.label)).toEqual([
      "Play", "Split at playhead", "Add zoom at playhead", "Auto-zoom from clicks", "Speed up typing", "Remove silences",
      "Remove “um”s", "Blur an area at the playhead", "Highlight an area at the playhead",
      "Cursor: system", "Cursor: dot", "Cursor: ring",
      "Turn on click sounds", "Turn on cursor loop", "Turn off motion blur", "Turn on voice mode", "Turn on face tracking",
      "Turn on phone frame", "Show captions in preview",
      "Show style", "Show cursor", "Show camera", "Show zooms", "Show smart edits", "Show audio", "Export…",
    ]);
    expect(list.filter((command) => command.hint).map((command) => [command.label, command.hint])).toEqual([
      ["Play", "Space"], ["Split at playhead", "S"], ["Export…", "Ctrl+E"]]);
  });

  test.each([
    ["show captions", false, ["Show captions in preview"]],
    ["show captions", true, []],
    ["  CAPTIONS   hide ", true, ["Hide captions in preview"]],
    ["zoom", false, ["Add zoom at playhead", "Auto-zoom from clicks", "Show zooms"]],
    ["nothing like this", false, []],
  ])("the query %j with captions shown %s", async (query, shown, expected) => {
    await open();
    editor.editorUiStore.getState().setPreviewCaptions(shown);
    expect(labels(query)).toEqual(expected);
  });

  test("an empty query lists every command", async () => {
    await open();
    expect(labels("")).toHaveLength(26);
  });

  const transcript = (words: Array<[number, number, string]>) => ({
    locale: "en-US", createdAt: "", segments: [
      { speaker: "you", startMs: 0, endMs: 10000, text: "", words: words.map(([startMs, endMs, text]) => ({ startMs, endMs, text })) },
      { speaker: "others", startMs: 0, endMs: 1, text: "" },
    ],
  });

  test.each([
    ["no transcript", null, [[0, 4000], [8000, 10000]], "Transcribe this recording first."],
    ["no filler words", transcript([[500, 700, "hello"]]), [[0, 4000], [8000, 10000]], "No filler words found."],
    ["three, one of them already cut", transcript([[1000, 1200, "Um,"], [5000, 5200, "um"], [8500, 8600, "UHM!"], [9000, 9100, "mm-hm"]]),
      [[0, 960], [1240, 4000], [8000, 8460], [8640, 10000]], "Removed 2 filler words."],
  ])("removing filler words with %s", async (_, answer, parts, message) => {
    await open();
    store().update((draft) => { draft.segments = [{ startMs: 0, endMs: 4000, speed: 1 }, { startMs: 8000, endMs: 10000, speed: 1 }]; });
    layer.answer("get_transcript", () => { if (answer === null) throw { message: "not found: transcript" }; return answer; });
    layer.answer("caption_languages", () => []);
    layer.answer("is_transcribing", () => false);
    await menu.removeFillerWords();
    expect(store().project?.segments.map((part) => [part.startMs, part.endMs])).toEqual(parts);
    expect(toasts()).toEqual([["info", message]]);
  });

  test("the automatic edits' message: under half a second saved is nothing, else the seconds saved", () => {
    expect([menu.shorterMessage(10000, 9501), menu.shorterMessage(10000, 9500), menu.shorterMessage(60000, 57700)])
      .toEqual(["Nothing to change.", "0.5 s shorter.", "2.3 s shorter."]);
  });

  test("a mask added at the playhead lasts 3 s or up to the end, and opens the smart edits", async () => {
    await open();
    store().setCurrent(8200.4);
    menu.addMaskAtPlayhead("blur");
    expect(store().project?.masks).toEqual([{ kind: "blur", startMs: 8200, endMs: 10000, rect: { x: 0.35, y: 0.35, w: 0.3, h: 0.3 } }]);
    expect(editor.editorUiStore.getState().inspectorTab).toBe("edit");
  });
});

test.each([
  ["tiktok", "tiktok"], ["instagram", "instagram"], ["TikTok", "off"], [null, "off"],
])("a stored reel guide %j reads as %j", async (stored, expected) => {
  const values = new Map<string, string>(stored === null ? [] : [["pellix-reel-guide", stored]]);
  vi.stubGlobal("localStorage", { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => values.set(key, value) });
  vi.resetModules();
  const fresh = await import("../src/editor/store/editorUiStore");
  expect(fresh.editorUiStore.getState().reelGuide).toBe(expected);
  fresh.editorUiStore.getState().setReelGuide("instagram");
  expect(values.get("pellix-reel-guide")).toBe("instagram");
});
