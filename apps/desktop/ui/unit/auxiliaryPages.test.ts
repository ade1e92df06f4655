// What the small auxiliary windows send and when: the countdown's ticks, confirmation and
// cancel; the notes' saves after a pause, on top of fresh settings, and their font size.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import { loadLayer, settingsFixture, settle, type Layer } from "./backEnd";
import { readNotesSize, stepNotesSize } from "../src/pages/notes/notesSize";

let layer: Layer;
beforeEach(async () => {
  layer = await loadLayer();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

const withCountdown = (countdownSecs: unknown) => () => {
  const settings = settingsFixture();
  (settings.capture as { countdownSecs: unknown }).countdownSecs = countdownSecs;
  return settings;
};

async function startCountdown() {
  const { runCountdown } = await import("../src/pages/countdown/countdownRun");
  const shown: Array<number | null> = [];
  layer.answer("confirm_countdown", () => null);
  layer.answer("cancel_countdown", () => null);
  const run = runCountdown((seconds) => shown.push(seconds));
  await settle();
  return { run, shown };
}

describe("countdown", () => {
  test.each([
    ["3 seconds", 3, [3, 2, 1, null], 3000],
    ["0 still counts one second", 0, [1, null], 1000],
    ["a negative count counts one second", -4, [1, null], 1000],
    ["a count that is no number counts one second", "five", [1, null], 1000],
  ])("%s, then one confirmation", async (_, seconds, expected, confirmsAt) => {
    layer.answer("get_settings", withCountdown(seconds));
    const { shown } = await startCountdown();
    await vi.advanceTimersByTimeAsync(confirmsAt - 1);
    await settle();
    expect(layer.callsOf("confirm_countdown")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    expect(shown).toEqual(expected);
    expect(layer.callsOf("confirm_countdown")).toHaveLength(1);
  });

  test("a cancel sends one cancel and nothing is confirmed later, however often it is pressed", async () => {
    layer.answer("get_settings", withCountdown(3));
    const { run, shown } = await startCountdown();
    await vi.advanceTimersByTimeAsync(1500);
    run.cancel();
    run.cancel();
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    expect(shown).toEqual([3, 2]);
    expect(layer.callsOf("cancel_countdown")).toHaveLength(1);
    expect(layer.callsOf("confirm_countdown")).toEqual([]);
  });

  test("settings that cannot be read leave the disc blank and confirm nothing; a cancel still goes", async () => {
    layer.answer("get_settings", () => { throw { message: "io error" }; });
    const { run, shown } = await startCountdown();
    await vi.advanceTimersByTimeAsync(5000);
    run.cancel();
    await settle();
    expect(shown).toEqual([null]);
    expect(layer.callsOf("confirm_countdown")).toEqual([]);
    expect(layer.callsOf("cancel_countdown")).toHaveLength(1);
  });

  test("a page gone before zero confirms nothing", async () => {
    layer.answer("get_settings", withCountdown(2));
    const { run } = await startCountdown();
    run.dispose();
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    expect(layer.callsOf("confirm_countdown")).toEqual([]);
    expect(layer.callsOf("cancel_countdown")).toEqual([]);
  });
});

describe("notes font size", () => {
  const storage = (value: string | null) => ({ getItem: () => value });
  test.each([
    ["nothing stored", storage(null), 18],
    ["a stored size", storage("24"), 24],
    ["an odd stored size kept", storage("23"), 23],
    ["too large", storage("500"), 48],
    ["too small", storage("-4"), 12],
    ["zero", storage("0"), 18],
    ["not a number", storage("big"), 18],
    ["empty", storage(""), 18],
    ["infinite", storage("Infinity"), 18],
    ["a storage that throws", { getItem: () => { throw new Error("denied"); } }, 18],
    ["no storage", null, 18],
  ])("%s reads %d", (_, stored, size) => {
    expect(readNotesSize(stored)).toBe(size);
  });

  test.each([
    [18, 1, 20],
    [18, -1, 16],
    [48, 1, 48],
    [47, 1, 48],
    [12, -1, 12],
    [13, -1, 12],
  ] as const)("%d stepped %d gives %d, stored", (size, direction, next) => {
    const kept: string[] = [];
    expect(stepNotesSize({ setItem: (key, value) => kept.push(`${key}=${value}`) }, size, direction)).toBe(next);
    expect(kept).toEqual([`pellix-notes-size=${next}`]);
  });

  test("a storage that refuses still gives the new size", () => {
    expect(stepNotesSize({ setItem: () => { throw new Error("full"); } }, 18, 1)).toBe(20);
  });
});

describe("notes saves", () => {
  async function saver() {
    const { createNotesSaver } = await import("../src/pages/notes/notesSaver");
    let stored = settingsFixture();
    layer.answer("get_settings", () => stored);
    layer.answer("update_settings", (args) => {
      stored = args.settings as typeof stored;
      return stored;
    });
    return { notes: createNotesSaver(), stored: () => stored, replace: (settings: typeof stored) => { stored = settings; } };
  }

  test("typing without a pause saves once, 500 ms after the last key, on top of what another window saved", async () => {
    const { notes, stored, replace } = await saver();
    for (let key = 1; key <= 30; key++) {
      notes.change("x".repeat(key));
      await vi.advanceTimersByTimeAsync(100);
    }
    // Meanwhile the main window turned the microphone on.
    replace({ ...stored(), capture: { ...stored().capture, recordMicrophone: true } });
    await vi.advanceTimersByTimeAsync(399);
    await settle();
    expect(layer.callsOf("update_settings")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(layer.callsOf("update_settings")).toHaveLength(1);
    expect(stored()).toMatchObject({ speakerNotes: "x".repeat(30), capture: { recordMicrophone: true } });
    expect(layer.calls.map(([name]) => name).slice(-2)).toEqual(["get_settings", "update_settings"]);
  });

  test("a flush saves at once, and nothing is sent again when nothing changed", async () => {
    const { notes, stored } = await saver();
    notes.change("Say hello");
    await notes.flush();
    expect(stored().speakerNotes).toBe("Say hello");
    await vi.advanceTimersByTimeAsync(1000);
    await notes.flush();
    expect(layer.callsOf("update_settings")).toHaveLength(1);
  });

  test("a failed save is not lost: the next flush or change sends the text", async () => {
    const { notes, stored } = await saver();
    layer.answer("update_settings", () => { throw { message: "disk full" }; });
    notes.change("first");
    await vi.advanceTimersByTimeAsync(500);
    await settle();
    expect(stored().speakerNotes).toBe("");
    layer.answer("update_settings", (args) => args.settings);
    await notes.flush();
    expect(layer.callsOf("update_settings").map((args) => (args.settings as { speakerNotes: string }).speakerNotes))
      .toEqual(["first", "first"]);
  });

  test("a page gone with no key waiting sends nothing", async () => {
    const { notes } = await saver();
    notes.dispose();
    await vi.advanceTimersByTimeAsync(1000);
    expect(layer.callsOf("update_settings")).toEqual([]);
  });
});
