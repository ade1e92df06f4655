// Saving settings: whole, one after another, a failure putting back what was saved last; and
// settings saved by another window followed when no save of ours waits.

import { beforeEach, expect, test } from "vitest";

import type { AppSettings } from "../src/ipc";
import { deferred, loadLayer, settingsFixture, settle, type Layer } from "./backEnd";

let layer: Layer;
const store = () => layer.stores.settingsStore;
const capture = () => store().getState().settings?.capture;

beforeEach(async () => {
  layer = await loadLayer();
  await store().getState().load();
});

test("a change before the settings arrive does nothing", async () => {
  const fresh = await loadLayer();
  await fresh.stores.settingsStore.getState().update((settings) => { settings.capture.fps = 60; });
  expect(fresh.callsOf("update_settings")).toEqual([]);
  expect(fresh.stores.settingsStore.getState().settings).toBeNull();
});

test("a change shows at once, sends the whole settings, and then shows what was saved", async () => {
  const answer = deferred<AppSettings>();
  layer.answer("update_settings", () => answer.promise);
  const saving = store().getState().update((settings) => { settings.capture.recordMicrophone = true; });
  expect(capture()?.recordMicrophone).toBe(true);
  await settle();
  const sent = layer.callsOf("update_settings");
  expect(sent).toEqual([{ settings: { ...settingsFixture(), capture: { ...settingsFixture().capture, recordMicrophone: true } } }]);
  const saved = structuredClone(sent[0].settings as AppSettings);
  saved.capture.fps = 25; // the back end's own correction wins
  answer.resolve(saved);
  await saving;
  expect(store().getState()).toMatchObject({ settings: saved, error: null });
});

test("two saves in flight, the first failing: the first change snaps back, the second is saved", async () => {
  const answers = [deferred<AppSettings>(), deferred<AppSettings>()];
  let asked = 0;
  layer.answer("update_settings", () => answers[asked++].promise);
  const first = store().getState().update((settings) => { settings.capture.countdownSecs = 99; });
  const second = store().getState().update((settings) => { settings.capture.recordMicrophone = true; });
  expect(capture()).toMatchObject({ countdownSecs: 99, recordMicrophone: true });
  await settle();
  // One save at a time: the second waits for the first's answer.
  expect(layer.callsOf("update_settings")).toHaveLength(1);
  answers[0].reject({ message: "invalid input: countdown must be 10 seconds or less" });
  await first;
  expect(store().getState().error).toBe("invalid input: countdown must be 10 seconds or less");
  expect(capture()).toMatchObject({ countdownSecs: 3, recordMicrophone: true });
  await settle();
  const sent = layer.callsOf("update_settings")[1].settings as AppSettings;
  expect(sent.capture).toMatchObject({ countdownSecs: 3, recordMicrophone: true });
  answers[1].resolve(sent);
  await second;
  expect(store().getState()).toMatchObject({ settings: sent, error: null });
});

test("turning a setting on and off quickly ends with the last answer", async () => {
  layer.answer("update_settings", (args) => args.settings);
  const on = store().getState().update((settings) => { settings.capture.recordMicrophone = true; });
  const off = store().getState().update((settings) => { settings.capture.recordMicrophone = false; });
  await Promise.all([on, off]);
  expect(layer.callsOf("update_settings").map((args) => (args.settings as AppSettings).capture.recordMicrophone))
    .toEqual([true, false]);
  expect(capture()?.recordMicrophone).toBe(false);
});

test("settingsChanged re-reads the settings when no save of ours waits, and not while one does", async () => {
  const disconnect = layer.stores.connectAppEvents();
  await settle();
  const elsewhere = { ...settingsFixture(), speakerNotes: "typed in the notes window" } as AppSettings;
  layer.answer("get_settings", () => elsewhere);
  layer.calls.length = 0;
  layer.emit("pellix-event", { type: "settingsChanged" });
  await settle();
  expect(store().getState().settings).toEqual(elsewhere);

  const answer = deferred<AppSettings>();
  layer.answer("update_settings", () => answer.promise);
  const saving = store().getState().update((settings) => { settings.capture.fps = 60; });
  await settle();
  const sentSave = layer.callsOf("update_settings");
  layer.calls.length = 0;
  layer.emit("pellix-event", { type: "settingsChanged" });
  await settle();
  expect(layer.callsOf("get_settings")).toEqual([]);
  // The save carried the other window's notes, not the copy read at start.
  expect(sentSave[0]?.settings).toMatchObject({
    speakerNotes: "typed in the notes window", capture: { fps: 60 },
  });
  answer.resolve({ ...elsewhere, capture: { ...elsewhere.capture, fps: 60 } });
  await saving;
  disconnect();
});
