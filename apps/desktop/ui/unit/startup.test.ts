// The main window's start-up and its reactions to the back end's events.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import { deferred, loadLayer, settle, type Layer } from "./backEnd";

let layer: Layer;
let disconnect: () => void;

async function start(prepare: (layer: Layer) => void = () => {}) {
  layer = await loadLayer();
  prepare(layer);
  disconnect = layer.stores.connectAppEvents();
  await settle();
}

const messages = () => layer.stores.toastStore.getState().toasts.map((toast) => [toast.tone, toast.message]);

afterEach(() => disconnect?.());

describe("recovered recordings", () => {
  test.each([
    [[], []],
    [["Demo"], [["info", "Pellix closed unexpectedly. “Demo” was recovered and is in your library."]]],
    [["A", "B", "C"], [["info", "Pellix closed unexpectedly. 3 recordings were recovered and are in your library."]]],
  ])("%j gives %j", async (titles, toasts) => {
    await start((layer) => layer.answer("take_recovered_recordings", () => titles));
    expect(messages()).toEqual(toasts);
  });

  test("a title that looks like markup is kept as typed", async () => {
    await start((layer) => layer.answer("take_recovered_recordings", () => ["<img src=x onerror=alert(1)>"]));
    expect(messages()).toEqual([["info", "Pellix closed unexpectedly. “<img src=x onerror=alert(1)>” was recovered and is in your library."]]);
  });
});

describe("start-up loads", () => {
  test("every load starts without waiting for another", async () => {
    layer = await loadLayer();
    const never = deferred();
    for (const command of ["get_settings", "list_permissions", "search_recordings", "recorder_status", "active_calls"])
      layer.answer(command, () => never.promise);
    disconnect = layer.stores.connectAppEvents();
    await settle();
    expect(new Set(layer.calls.map(([command]) => command))).toEqual(new Set([
      "get_settings", "app_info", "list_permissions", "search_recordings", "recorder_status", "active_calls",
      "take_recovered_recordings"]));
    // get_settings unanswered: the settings stay unloaded, which keeps the frame on its blank area.
    expect(layer.stores.settingsStore.getState().settings).toBeNull();
  });

  test("the recorder status answered at start is the store's", async () => {
    const status = { state: "recording", recordingId: "r1", kind: "screen", elapsedMs: 1200 };
    await start((layer) => layer.answer("recorder_status", () => status));
    expect(layer.stores.recorderStore.getState().status).toEqual(status);
  });
});

describe("events", () => {
  beforeEach(async () => {
    await start();
    layer.calls.length = 0;
  });

  test("recordingSaved opens the recording's page from any page and says so", () => {
    layer.stores.routeStore.getState().navigate("settings");
    layer.emit("pellix-event", { type: "recordingSaved", id: "r9" });
    expect(layer.stores.routeStore.getState()).toMatchObject({ route: "recording", recordingId: "r9" });
    expect(messages()).toEqual([["info", "Recording saved."]]);
  });

  test.each([
    ["Cancelled by user", []],
    ["export CANCELLED", []],
    ["disk full", [["error", "Export failed: disk full"]]],
  ])("exportFailed %j gives %j", (message, toasts) => {
    const failed = vi.fn();
    layer.stores.attachExportEvents({ onProgress: vi.fn(), onFinished: vi.fn(), onFailed: failed });
    layer.emit("pellix-event", { type: "exportFailed", id: "r1", message });
    expect(messages()).toEqual(toasts);
    expect(failed).toHaveBeenCalledWith("r1", message);
  });

  test("progress without a number counts as 0, for transcription and export", () => {
    const progress = vi.fn();
    layer.stores.attachExportEvents({ onProgress: progress, onFinished: vi.fn(), onFailed: vi.fn() });
    layer.stores.transcriptStore.setState({ recordingId: "r1", progress: 0.5 });
    layer.emit("pellix-event", { type: "transcriptionProgress", id: "r1" });
    layer.emit("pellix-event", { type: "exportProgress", id: "r1", progress: null });
    expect(layer.stores.transcriptStore.getState().progress).toBe(0);
    expect(progress).toHaveBeenCalledWith("r1", 0);
  });

  test("progress and failures of another recording leave the held one alone", () => {
    layer.stores.transcriptStore.setState({ recordingId: "r1", progress: 0.5 });
    layer.emit("pellix-event", { type: "transcriptionProgress", id: "r2", progress: 0.9 });
    layer.emit("pellix-event", { type: "transcriptionFailed", id: "r2", message: "no speech" });
    expect(layer.stores.transcriptStore.getState().progress).toBe(0.5);
    expect(messages()).toEqual([["error", "Transcription failed: no speech"]]);
  });

  test("transcriptionFinished for a recording that is not open refreshes only the library", async () => {
    layer.stores.transcriptStore.setState({ recordingId: "r1" });
    layer.emit("pellix-event", { type: "transcriptionFinished", id: "r2" });
    await settle();
    expect(layer.calls.map(([command]) => command)).toEqual(["search_recordings"]);
  });

  test("translationFinished names the language and reloads the held transcript", async () => {
    layer.answer("get_transcript", () => null);
    layer.answer("caption_languages", () => ["en", "fr"]);
    layer.answer("is_transcribing", () => false);
    layer.stores.transcriptStore.setState({ recordingId: "r1", translating: "fr" });
    layer.emit("pellix-event", { type: "translationFinished", id: "r1", language: "fr" });
    await settle();
    expect(messages()).toEqual([["info", "French captions are ready."]]);
    expect(layer.stores.transcriptStore.getState()).toMatchObject({ translating: null, languages: ["en", "fr"] });
  });

  test("an event of unknown type, or no event at all, is ignored", async () => {
    const before = JSON.stringify({
      route: layer.stores.routeStore.getState(), recorder: layer.stores.recorderStore.getState(),
    });
    for (const payload of [{ type: "somethingNew", id: "r1" }, { type: 7 }, "libraryChanged", null])
      layer.emit("pellix-event", payload);
    await settle();
    expect(layer.calls).toEqual([]);
    expect(messages()).toEqual([]);
    expect(JSON.stringify({ route: layer.stores.routeStore.getState(), recorder: layer.stores.recorderStore.getState() }))
      .toBe(before);
  });

  test("a picked area becomes the chosen area and display", () => {
    const area = { displayId: 2, x: 10, y: 20, width: 300, height: 200 };
    layer.emit("area-selected", area);
    expect(layer.stores.recorderStore.getState()).toMatchObject({ area, displayId: 2 });
  });

  test("gaining focus re-reads the permissions, and the targets only while idle", async () => {
    layer.emit("window-focus", { focused: false });
    await settle();
    expect(layer.calls).toEqual([]);
    layer.emit("window-focus", { focused: true });
    await settle();
    expect(layer.calls.map(([command]) => command).sort()).toEqual(["list_capture_targets", "list_permissions"]);
    layer.calls.length = 0;
    layer.stores.recorderStore.getState().setStatus({ state: "recording", recordingId: "r", kind: "screen", elapsedMs: 0 });
    layer.emit("window-focus", { focused: true });
    await settle();
    expect(layer.calls.map(([command]) => command)).toEqual(["list_permissions"]);
  });

  test("after disconnecting nothing reacts", async () => {
    disconnect();
    layer.emit("pellix-event", { type: "recordingSaved", id: "r9" });
    layer.emit("window-focus", { focused: true });
    await settle();
    expect(layer.calls).toEqual([]);
    expect(layer.stores.routeStore.getState().route).toBe("recorder");
  });
});
