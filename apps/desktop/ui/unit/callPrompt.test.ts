// The call prompt: its address read as written, the record and consent commands, and the
// ended prompt's single stop.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import { loadLayer, settingsFixture, settle, type Layer } from "./backEnd";
import { callParamsOf } from "../src/pages/call/callPrompt";

let layer: Layer;
beforeEach(async () => {
  layer = await loadLayer();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

const prompt = () => import("../src/pages/call/callPrompt");

describe("callParamsOf", () => {
  test.each([
    ["start with all three", "#/call?mode=start&app=Zoom&id=us.zoom.xos", { mode: "start", app: "Zoom", id: "us.zoom.xos" }],
    ["no mode is a start prompt", "#/call?app=Zoom&id=z", { mode: "start", app: "Zoom", id: "z" }],
    ["another mode is a start prompt", "#/call?mode=ENDED&app=Zoom", { mode: "start", app: "Zoom", id: "" }],
    ["ended", "#/call?mode=ended&app=Zoom&id=z", { mode: "ended", app: "Zoom", id: "z" }],
    ["no app reads Call", "#/call?mode=start&id=z", { mode: "start", app: "Call", id: "z" }],
    ["an empty app reads Call", "#/call?app=&id=z", { mode: "start", app: "Call", id: "z" }],
    ["no parameters", "#/call", { mode: "start", app: "Call", id: "" }],
    ["+ stays itself, & and spaces decoded", "#/call?app=Notes+%20%26%20Co&id=a%23b", { mode: "start", app: "Notes+ & Co", id: "a#b" }],
    ["a broken escape stays as written", "#/call?app=100%&id=z", { mode: "start", app: "100%", id: "z" }],
    ["markup is only text", "#/call?app=%3Cb%3Ex%3C%2Fb%3E", { mode: "start", app: "<b>x</b>", id: "" }],
    ["the first of a repeated name counts", "#/call?app=A&app=B", { mode: "start", app: "A", id: "" }],
  ])("%s", (_, hash, expected) => {
    expect(callParamsOf(hash)).toEqual(expected);
  });
});

describe("start prompt commands", () => {
  test("record_call sends the bundle id and mode; a refusal gives its message", async () => {
    const { recordCall } = await prompt();
    layer.answer("record_call", () => null);
    expect(await recordCall("us.zoom.xos", "screen")).toBeNull();
    layer.answer("record_call", () => { throw { message: "a recording is already in progress" }; });
    expect(await recordCall("us.zoom.xos", "audio")).toBe("a recording is already in progress");
    expect(layer.callsOf("record_call")).toEqual([
      { bundleId: "us.zoom.xos", mode: "screen" }, { bundleId: "us.zoom.xos", mode: "audio" },
    ]);
  });

  test("the consent is saved over the settings as they are now, not as the prompt first read them", async () => {
    const { saveConsent } = await prompt();
    const now = settingsFixture();
    (now as { calls: unknown }).calls = { detectSlackCalls: true, consentAcknowledged: false };
    now.speakerNotes = "written meanwhile";
    layer.answer("get_settings", () => now);
    layer.answer("update_settings", (args) => args.settings);
    const saved = await saveConsent(true);
    expect(saved).toMatchObject({ speakerNotes: "written meanwhile", calls: { detectSlackCalls: true, consentAcknowledged: true } });
    layer.answer("update_settings", () => { throw { message: "disk full" }; });
    expect(await saveConsent(true)).toBeNull();
  });
});

describe("ended prompt", () => {
  async function ended() {
    const { runEndedCountdown } = await prompt();
    layer.answer("stop_recording", () => null);
    layer.answer("dismiss_call_prompt", () => null);
    const shown: number[] = [];
    return { run: runEndedCountdown((seconds) => shown.push(seconds)), shown };
  }
  const sent = () => layer.calls.map(([name]) => name).filter((name) => name === "stop_recording" || name === "dismiss_call_prompt");

  test("counts 10 to 0, then stops once and dismisses", async () => {
    const { shown } = await ended();
    await vi.advanceTimersByTimeAsync(9999);
    await settle();
    expect(sent()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    expect(shown).toEqual([10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0]);
    expect(sent()).toEqual(["stop_recording", "dismiss_call_prompt"]);
  });

  test.each([
    ["Stop now just before the count ends", (run: { stopNow(): void }) => run.stopNow(), 9999],
    ["Stop now twice", (run: { stopNow(): void }) => { run.stopNow(); run.stopNow(); }, 2000],
  ])("%s stops once", async (_, act, at) => {
    const { run } = await ended();
    await vi.advanceTimersByTimeAsync(at);
    act(run);
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    expect(sent()).toEqual(["stop_recording", "dismiss_call_prompt"]);
  });

  test("Keep recording dismisses and never stops", async () => {
    const { run } = await ended();
    await vi.advanceTimersByTimeAsync(3000);
    run.keepRecording();
    run.stopNow();
    await vi.advanceTimersByTimeAsync(20000);
    await settle();
    expect(sent()).toEqual(["dismiss_call_prompt"]);
  });
});
