// The edit and audio tabs' rules against a scripted back end: the automatic edits' messages and
// refusals, the transcript's words as buttons (cut by their middle, kept filler words, the click
// and shift-click selection) and the cuts they make, with the refusal of a cut leaving nothing;
// the masks' rows and their time buttons; the music's answers.

import { beforeEach, describe, expect, test } from "vitest";

import type { ClipSegment, EditorProject, EditorState, Mask, Transcript } from "../../src/ipc";
import { deferred, loadLayer, settle, type Layer } from "../backEnd";

type Editor = typeof import("../../src/editor/store");
type AutoEdits = typeof import("../../src/editor/inspector/autoEdits");
type TextCuts = typeof import("../../src/editor/inspector/textCuts");
type Masks = typeof import("../../src/editor/inspector/masks");
type AudioMixModule = typeof import("../../src/editor/inspector/audioMix");
type Formats = typeof import("../../src/editor/inspector/formats");
type Menu = typeof import("../../src/editor/menu/menuCommands");

let layer: Layer;
let editor: Editor;
let autoEdits: AutoEdits;
let cuts: TextCuts;
let masks: Masks;
let audio: AudioMixModule;
let formats: Formats;
let menu: Menu;
const store = () => editor.editorStore.getState();
const toasts = () => layer.stores.toastStore.getState().toasts.map((toast) => [toast.tone, toast.message]);
const parts = () => store().project?.segments.map((part) => [part.startMs, part.endMs]);
const segment = (startMs: number, endMs: number, speed = 1): ClipSegment => ({ startMs, endMs, speed });

function editorState(durationMs: number, extra: Partial<EditorState> = {}): EditorState {
  const project = {
    version: 1, style: {}, zoom: { auto: false, defaultScale: 2, regions: [] }, segments: [segment(0, durationMs)],
    audio: { systemVolume: 1, micVolume: 1, normalize: false, reduceNoise: false, echoCancellation: false, music: null, voiceMode: false },
    masks: [],
  } as unknown as EditorProject;
  return {
    recording: { id: "a", title: "A", kind: "screen", createdAt: "2026-01-01T00:00:00Z", durationMs, bundlePath: "/r/a.pellix" },
    project, hasCursor: false, hasWebcam: false, hasCameraCutout: false, hasKeys: true, audioTracks: ["system", "microphone"],
    clicks: [], ...extra,
  };
}

async function open(durationMs = 10000, id = "a") {
  layer.answer("load_editor", () => ({ ...editorState(durationMs), recording: { ...editorState(durationMs).recording, id } }));
  await store().load(id);
}

beforeEach(async () => {
  layer = await loadLayer();
  editor = await import("../../src/editor/store");
  autoEdits = await import("../../src/editor/inspector/autoEdits");
  cuts = await import("../../src/editor/inspector/textCuts");
  masks = await import("../../src/editor/inspector/masks");
  audio = await import("../../src/editor/inspector/audioMix");
  formats = await import("../../src/editor/inspector/formats");
  menu = await import("../../src/editor/menu/menuCommands");
  layer.answer("preview_plan", () => ({ intervalMs: 33, frames: [] }));
  layer.answer("save_editor", (args) => args.project);
});

describe("the automatic edits", () => {
  test.each([
    ["2000 ms saved from 60,000", 60000, 58000, "2 s shorter: 58 s now."],
    ["1500 ms saved", 10000, 8500, "1.5 s shorter: 8.5 s now."],
    ["exactly 500 ms saved", 10000, 9500, "0.5 s shorter: 9.5 s now."],
    ["under 500 ms saved", 10000, 9501, "Nothing to change."],
    ["nothing saved", 10000, 10000, "Nothing to change."],
    ["a sped-up part rounds to tenths", 60000, 47666.67, "12.3 s shorter: 47.7 s now."],
  ])("%s", (_, before, after, message) => {
    expect(autoEdits.editedMessage(before, after)).toBe(message);
  });

  test.each([
    ["typing", 4, "speed_up_typing", { speed: 4 }],
    ["silences", 1500, "remove_silences", { minMs: 1500 }],
  ] as const)("%s: the kept parts and the setting go to the back end; its answer becomes the kept parts with the message", async (kind, setting, command, extra) => {
    await open(60000);
    layer.answer(command, () => [segment(0, 20000), segment(22000, 60000)]);
    await autoEdits.runAutoEdit(kind, setting);
    expect(layer.callsOf(command)).toEqual([{ id: "a", segments: [segment(0, 60000)], ...extra }]);
    expect(parts()).toEqual([[0, 20000], [22000, 60000]]);
    expect(toasts()).toEqual([["info", "2 s shorter: 58 s now."]]);
  });

  test("a refusal reaches an error toast and changes nothing", async () => {
    await open(60000);
    layer.answer("remove_silences", () => { throw { message: "invalid input: no speech found to keep" }; });
    await autoEdits.runAutoEdit("silences", 1500);
    expect(parts()).toEqual([[0, 60000]]);
    expect(toasts()).toEqual([["error", "invalid input: no speech found to keep"]]);
  });

  test("an answer of no kept part at all is refused as a cut leaving nothing", async () => {
    await open(60000);
    layer.answer("remove_silences", () => []);
    await autoEdits.runAutoEdit("silences", 1500);
    expect(parts()).toEqual([[0, 60000]]);
    expect(toasts()).toEqual([["error", "Keep at least one part of the recording."]]);
  });
});

describe("value formats of the two tabs", () => {
  test.each([
    ["short seconds, a whole number", () => formats.shortSeconds(2000), "2 s"],
    ["short seconds, a tenth", () => formats.shortSeconds(1500), "1.5 s"],
    ["short seconds round to tenths", () => formats.shortSeconds(1249), "1.2 s"],
    ["seconds keep their decimal", () => formats.seconds(2000), "2.0 s"],
    ["seconds round", () => formats.seconds(4960), "5.0 s"],
    ["a level of 0 is muted", () => formats.volume(0), "Muted"],
    ["a level in percent", () => formats.volume(0.5), "50%"],
    ["a boosted level", () => formats.volume(2), "200%"],
  ])("%s", (_, shown, text) => {
    expect(shown()).toBe(text);
  });
});

const transcriptOf = (segments: Array<{ startMs: number; endMs: number; text: string; words?: [number, number, string][] }>): Transcript => ({
  locale: "en-US", createdAt: "2026-01-01T00:00:00Z",
  segments: segments.map((each) => ({
    speaker: "you", startMs: each.startMs, endMs: each.endMs, text: each.text,
    words: (each.words ?? []).map(([startMs, endMs, text]) => ({ startMs, endMs, text })),
  })),
});

// "one two three" at 1 s, "um" at 4 s, "four five" at 8 s, as the end-to-end fixture says them.
const spoken = transcriptOf([
  { startMs: 1000, endMs: 2400, text: "one two three", words: [[1000, 1400, "one"], [1500, 1900, "two"], [2000, 2400, "three"]] },
  { startMs: 4000, endMs: 4300, text: "um", words: [[4000, 4300, "um"]] },
  { startMs: 8000, endMs: 8900, text: "four five", words: [[8000, 8400, "four"], [8500, 8900, "five"]] },
]);

describe("the transcript's words", () => {
  test("every segment's words sorted by start; a segment without words is one word; a word ending before its start is an instant; an empty text is no word", () => {
    const words = cuts.transcriptWords(transcriptOf([
      { startMs: 3000, endMs: 3600, text: "later", words: [[3000, 3200, "later"], [3300, 3100, "backwards"], [3400, 3500, "  "]] },
      { startMs: 500, endMs: 900, text: "Whole segment" },
      { startMs: 1000, endMs: 1100, text: "" },
      { startMs: 1200, endMs: 1300, text: "<b>bold</b>", words: [[1200, 1300, "<b>bold</b>"]] },
    ]));
    expect(words).toEqual([
      { startMs: 500, endMs: 900, text: "Whole segment" },
      { startMs: 1200, endMs: 1300, text: "<b>bold</b>" },
      { startMs: 3000, endMs: 3200, text: "later" },
      { startMs: 3300, endMs: 3300, text: "backwards" },
    ]);
  });

  test("the same words answered again are the same list; a word moved or reworded is another", () => {
    const words = cuts.transcriptWords(spoken);
    expect(cuts.sameWords(words, cuts.transcriptWords(structuredClone(spoken)))).toBe(true);
    expect(cuts.sameWords(words, words.map((word, i) => (i === 3 ? { ...word, text: "uh" } : word)))).toBe(false);
    expect(cuts.sameWords(words, words.map((word, i) => (i === 3 ? { ...word, endMs: word.endMs + 1 } : word)))).toBe(false);
    expect(cuts.sameWords(words, words.slice(1))).toBe(false);
  });

  // Kept parts 0–1000 and 5000–10000: a cut from 1000 to 5000.
  const kept = [segment(0, 1000), segment(5000, 10000)];
  test.each([
    ["wholly kept", 200, 600, false],
    ["its middle in a kept part, its end in the cut", 800, 1100, false],
    ["its middle in the cut, its start kept", 900, 1300, true],
    ["wholly cut", 2000, 2400, true],
    ["its middle at a cut's end is kept", 4800, 5200, false],
    ["an instant in the cut", 3000, 3000, true],
    ["after the last kept part", 10100, 10300, true],
  ])("a word %s: struck %s", (_, startMs, endMs, struck) => {
    expect(cuts.wordCut(kept, { startMs, endMs, text: "w" })).toBe(struck);
  });

  test("a filler word in a cut part is neither shown as a filler nor counted", () => {
    const words = cuts.transcriptWords(transcriptOf([
      { startMs: 0, endMs: 9000, text: "", words: [[200, 400, "Um,"], [2000, 2300, "uh"], [900, 1300, "erm"], [6000, 6200, "hello"], [7000, 7200, "mm"]] },
    ]));
    const fillers = cuts.keptFillers([segment(0, 1000), segment(5000, 10000)], words);
    expect(fillers.map((word) => word.text)).toEqual(["Um,", "mm"]);
  });

  test.each([
    ["a click makes the anchor", [[2, false]], [2, 2]],
    ["words 3 to 5 by click and shift-click", [[2, false], [4, true]], [2, 4]],
    ["a shift-click before the anchor", [[4, false], [1, true]], [1, 4]],
    ["a second shift-click moves the extent from the same anchor", [[2, false], [4, true], [0, true]], [0, 2]],
    ["a shift-click without an anchor makes the anchor", [[3, true]], [3, 3]],
    ["a plain click starts again", [[2, false], [4, true], [1, false]], [1, 1]],
  ] as const)("%s", (_, presses, span) => {
    let selection = cuts.noSelection;
    for (const [index, shift] of presses) selection = cuts.pressWord(selection, index, shift);
    expect(cuts.selectedSpan(selection)).toEqual(span);
  });

  test("no anchor selects nothing", () => {
    expect(cuts.selectedSpan(cuts.noSelection)).toBeNull();
  });
});

describe("cuts by text", () => {
  const words = () => cuts.transcriptWords(spoken);
  const select = (first: number, last: number) => cuts.pressWord(cuts.pressWord(cuts.noSelection, first, false), last, true);

  test.each([
    ["words 3 to 5", 2, 4, [[0, 2000], [8400, 10000]], "Cut 3 words."],
    ["one word", 1, 1, [[0, 1500], [1900, 10000]], "Cut 1 word."],
    ["selected backwards", 4, 2, [[0, 2000], [8400, 10000]], "Cut 3 words."],
  ])("cutting %s", async (_, anchor, extent, after, message) => {
    await open();
    expect(cuts.cutSelection(words(), select(anchor, extent))).toBe(true);
    expect(parts()).toEqual(after);
    expect(toasts()).toEqual([["info", message]]);
  });

  test("a selection over everything kept is refused with the store's message and changes nothing", async () => {
    await open();
    store().update((project) => { project.segments = [segment(1000, 8900)]; });
    expect(cuts.cutSelection(words(), select(0, 5))).toBe(false);
    expect(parts()).toEqual([[1000, 8900]]);
    expect(toasts()).toEqual([["error", "Keep at least one part of the recording."]]);
  });

  test("the kept filler words are cut with their padding and counted", async () => {
    await open();
    expect(cuts.cutFillers(words())).toBe(true);
    expect(parts()).toEqual([[0, 3960], [4340, 10000]]);
    expect(toasts()).toEqual([["info", "Removed 1 filler word."]]);
  });

  test("with no range there is nothing to cut", async () => {
    await open();
    expect(cuts.cutOut([], "Cut 0 words.")).toBe(false);
    expect(cuts.cutFillers(cuts.transcriptWords(transcriptOf([{ startMs: 0, endMs: 500, text: "hello" }])))).toBe(false);
    expect(parts()).toEqual([[0, 10000]]);
    expect(toasts()).toEqual([["info", "Nothing to cut."], ["info", "Nothing to cut."]]);
  });
});

describe("the masks", () => {
  const mask = (startMs: number, endMs: number, extra: Partial<Mask> = {}): Mask =>
    ({ kind: "blur", startMs, endMs, rect: { x: 0.35, y: 0.35, w: 0.3, h: 0.3 }, ...extra });

  test.each([
    ["a blur", mask(2000, 5000), "Blur · 2.0 s–5.0 s"],
    ["a highlight", mask(1000, 4000, { kind: "highlight" }), "Highlight · 1.0 s–4.0 s"],
    ["an end before the start is listed as it is", mask(4000, 3000), "Blur · 4.0 s–3.0 s"],
  ])("the row of %s", (_, shown, text) => {
    expect(masks.maskRow(shown)).toBe(text);
  });

  test("a rectangle missing fields fills them from the whole picture", () => {
    expect(masks.maskRect({ ...mask(0, 1), rect: { x: 0.2, w: 0.5 } } as unknown as Mask)).toEqual({ x: 0.2, y: 0, w: 0.5, h: 1 });
  });

  test("a new mask 1 s before the end ends at the end, and one at the end lasts nothing", async () => {
    await open(10000);
    store().setCurrent(9000);
    expect(menu.addMaskAtPlayhead("blur")).toBe(true);
    store().setCurrent(10000);
    expect(menu.addMaskAtPlayhead("highlight")).toBe(true);
    expect(store().project?.masks.map((each) => [each.kind, each.startMs, each.endMs])).toEqual([["blur", 9000, 10000], ["highlight", 10000, 10000]]);
  });

  // The playhead, the mask's start and end, and what each button does there.
  test.each([
    ["inside", 3000.4, 2000, 5000, [3000, 5000], [2000, 3000]],
    ["at the end: only Start is refused", 5000, 2000, 5000, null, [2000, 5000]],
    ["at the start: only End is refused", 2000, 2000, 5000, [2000, 5000], null],
    ["before a stored end ≤ start: Start mends it", 1000, 4000, 3000, [1000, 3000], null],
    ["after a stored end ≤ start: End mends it", 6000, 4000, 3000, null, [4000, 6000]],
    ["between a stored end and start: neither", 3500, 4000, 3000, null, null],
  ])("the playhead %s", async (_, at, startMs, endMs, started, ended) => {
    await open(10000);
    store().update((project) => { project.masks = [mask(startMs, endMs)]; });
    store().setCurrent(at);
    const rounded = Math.round(at);
    expect([masks.canStartAt(store().project!.masks[0], rounded), masks.canEndAt(store().project!.masks[0], rounded)])
      .toEqual([started !== null, ended !== null]);
    const times = () => [store().project!.masks[0].startMs, store().project!.masks[0].endMs];
    expect(masks.markMask(0, "startMs")).toBe(started !== null);
    expect(times()).toEqual(started ?? [startMs, endMs]);
    store().update((project) => { project.masks = [mask(startMs, endMs)]; });
    expect(masks.markMask(0, "endMs")).toBe(ended !== null);
    expect(times()).toEqual(ended ?? [startMs, endMs]);
  });

  test("removing a mask takes it out of the document", async () => {
    await open(10000);
    store().update((project) => { project.masks = [mask(0, 1000), mask(2000, 3000, { kind: "highlight" })]; });
    expect(masks.removeMask(0)).toBe(true);
    expect(store().project?.masks.map((each) => each.kind)).toEqual(["highlight"]);
  });
});

describe("the music", () => {
  const theme = { path: "/r/a.pellix/music.m4a", name: "Theme", volume: 0.5, duck: true };
  const music = () => store().project?.audio.music;

  test.each([
    ["a file chosen becomes the music", () => theme, theme, []],
    ["a cancelled dialog changes nothing", () => null, null, []],
    ["a failure shows its message and changes nothing", () => { throw { message: "I/O error: Permission denied" }; }, null,
      [["error", "I/O error: Permission denied"]]],
  ])("%s", async (_, answer, after, shown) => {
    await open();
    layer.answer("choose_music", answer);
    await audio.chooseMusic();
    expect(layer.callsOf("choose_music")).toEqual([{ id: "a" }]);
    expect(music()).toEqual(after);
    expect(toasts()).toEqual(shown);
  });

  test("an answer for a document no longer open is not put in the new one", async () => {
    await open(10000, "a");
    const answer = deferred<typeof theme>();
    layer.answer("choose_music", () => answer.promise);
    const choosing = audio.chooseMusic();
    await open(10000, "b");
    answer.resolve(theme);
    await choosing;
    await settle();
    expect(store().id).toBe("b");
    expect(music()).toBeNull();
  });

  test("a document without a mix gets one for the first level written", async () => {
    await open();
    store().update((project) => { delete (project as Partial<EditorProject>).audio; });
    expect(audio.editMix((mix) => { mix.micVolume = 0; })).toBe(true);
    expect(store().project?.audio).toEqual({ micVolume: 0 });
  });
});
