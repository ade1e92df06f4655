// The library and recording pages' rules: the library's subtitle, which dropped file it imports,
// the grid's columns and rows in the document, what an import does; the recording page's speaker
// labels, current segment, captions of the moment, translation offers and transcript scrolling.

import { beforeEach, describe, expect, test } from "vitest";

import { chooseDropped, gridColumns, subtitle, visibleRows } from "../src/pages/library/library";
import { cuesAt, currentSegment, matchingSegments, scrollToShow, speakerLabel, translationOffers } from "../src/pages/recording/recording";
import { deferred, loadLayer, settle, type Layer } from "./backEnd";

describe("the library's subtitle", () => {
  test.each([
    [0, "", "0 recordings"],
    [1, "", "1 recording"],
    [3, "", "3 recordings"],
    [2, "demo", "2 recordings found"],
    [1, " hello ", "1 recording found"],
    [3, "   ", "3 recordings"],
  ])("%i with %j", (count, query, text) => expect(subtitle(count, query)).toBe(text));
});

describe("a drop", () => {
  test.each([
    ["a .MOV, any case", ["/a/clip.MOV"], { kind: "import", path: "/a/clip.MOV" }],
    ["the first video among others", ["/a/x.pdf", "/a/y.M4V", "/a/z.mp4"], { kind: "import", path: "/a/y.M4V" }],
    ["no video", ["/a/x.pdf", "/a/movie.mov.txt"], { kind: "no-video" }],
    ["nothing dropped", [], { kind: "nothing" }],
  ])("%s", (_, paths, choice) => expect(chooseDropped(paths)).toEqual(choice));
});

describe("the grid", () => {
  test.each([[0, 1], [219, 1], [220, 1], [455, 1], [456, 2], [1000, 4], [Number.NaN, 1]])("%d px wide gives %d columns", (width, columns) =>
    expect(gridColumns(width)).toBe(columns));

  const rows = { gridTop: 100, viewHeight: 600, rowHeight: 184, rowCount: 2500, overscan: 1 };
  test.each([
    ["at the top", 0, [0, 4]],
    ["scrolled down", 10000, [48, 54]],
    ["at the end", 2500 * 200, [2498, 2500]],
  ])("%s", (_, scrollTop, window) => expect(visibleRows({ ...rows, scrollTop })).toEqual(window));
  test("no rows, none shown", () => expect(visibleRows({ ...rows, rowCount: 0, scrollTop: 0 })).toEqual([0, 0]));
  test("10,000 cards in four columns keep a few rows only", () => {
    const [first, end] = visibleRows({ ...rows, rowCount: 2500, scrollTop: 123456, overscan: 2 });
    expect(end - first).toBeLessThanOrEqual(9);
  });
});

describe("an import", () => {
  let layer: Layer;
  let importing: typeof import("../src/pages/library/importing");
  const meta = { id: "r1", title: "Two words", kind: "screen", createdAt: "2026-01-01T00:00:00Z", durationMs: 1000, bundlePath: "/b/r1.pellix" };
  beforeEach(async () => {
    layer = await loadLayer();
    importing = await import("../src/pages/library/importing");
  });
  const toasts = () => layer.stores.toastStore.getState().toasts.map(({ tone, message }) => [tone, message]);

  test("an imported video is announced and opened", async () => {
    layer.answer("import_video", () => meta);
    await importing.importVideo(null);
    expect(layer.callsOf("import_video")).toEqual([{ path: null }]);
    expect(toasts()).toEqual([["info", "Imported “Two words”."]]);
    expect(layer.stores.routeStore.getState()).toMatchObject({ route: "recording", recordingId: "r1" });
    expect(importing.importStore.getState().importing).toBe(false);
  });

  test("a cancelled dialog changes nothing; a failure is an error toast, and the button is free again", async () => {
    layer.answer("import_video", () => null);
    await importing.importVideo(null);
    expect(toasts()).toEqual([]);
    expect(layer.stores.routeStore.getState().route).toBe("recorder");
    layer.answer("import_video", () => { throw { message: "not a movie" }; });
    await importing.importVideo("/a/b.mov");
    expect(toasts()).toEqual([["error", "not a movie"]]);
    expect(importing.importStore.getState().importing).toBe(false);
  });

  test("drops: a video imports, only other files give the toast, and a drop while one runs is ignored", async () => {
    const pending = deferred<unknown>();
    layer.answer("import_video", () => pending.promise);
    importing.importDropped(["/a/x.pdf", "/a/y.M4V"]);
    await settle();
    expect(importing.importStore.getState().importing).toBe(true);
    importing.importDropped(["/a/z.mov"]);
    importing.importDropped(["/a/x.pdf"]);
    void importing.importVideo(null);
    await settle();
    expect(layer.callsOf("import_video")).toEqual([{ path: "/a/y.M4V" }]);
    expect(toasts()).toEqual([]);
    pending.resolve(null);
    await settle();
    importing.importDropped(["/a/x.pdf"]);
    importing.importDropped([]);
    expect(toasts()).toEqual([["error", "Drop an MP4, MOV or M4V video to import it."]]);
  });
});

const segment = (startMs: number, endMs: number, text: string, speaker: "you" | "others" = "you") => ({ speaker, startMs, endMs, text, words: [] });

describe("the transcript", () => {
  test.each([
    ["you", "screen", "You"], ["others", "screen", "Computer"], ["you", "call", "You"], ["others", "call", "Them"],
  ] as const)("%s in a %s recording reads %s", (speaker, kind, label) => expect(speakerLabel(speaker, kind)).toBe(label));

  const segments = [segment(1000, 1600, "Hello there"), segment(3000, 3000, "Um"), segment(9000, 9800, "world, HELLO")];
  test.each([
    [0, null], [1000, 1000], [1599, 1000], [1600, null], [3000, 3000], [3499, 3000], [3500, null], [9200, 9000],
  ])("at %d ms the current segment starts at %s", (time, start) => expect(currentSegment(segments, time)?.startMs ?? null).toBe(start));

  test.each([
    ["", 3], ["  hello ", 2], ["WORLD", 1], ["nowhere", 0],
  ])("a search for %j keeps %d", (search, count) => expect(matchingSegments(segments, search)).toHaveLength(count));

  test.each([
    ["shown already", 100, 300, 150, 40, null],
    ["above the view", 100, 300, 40, 40, 40],
    ["below the view", 100, 300, 380, 40, 120],
  ])("scrolling to an item %s", (_, top, height, itemTop, itemHeight, to) => expect(scrollToShow(top, height, itemTop, itemHeight)).toBe(to));
});

test("captions at a time: start included, end excluded, overlapping cues together", () => {
  const cues = [{ startMs: 0, endMs: 1000, speaker: "you" as const, text: "a" }, { startMs: 500, endMs: 1500, speaker: "others" as const, text: "b" }];
  expect(cuesAt(cues, 0).map((cue) => cue.text)).toEqual(["a"]);
  expect(cuesAt(cues, 700).map((cue) => cue.text)).toEqual(["a", "b"]);
  expect(cuesAt(cues, 1000).map((cue) => cue.text)).toEqual(["b"]);
  expect(cuesAt(cues, 1500)).toEqual([]);
});

test("translation never offers the transcript's own language in any region, nor a language with captions", () => {
  const available = ["en", "en-GB", "EN-us", "es", "fr-FR", "de"];
  expect(translationOffers(available, "en-US", ["en-US", "de"])).toEqual(["es", "fr-FR"]);
  expect(translationOffers(available, "es", ["es"])).toEqual(["en", "en-GB", "EN-us", "fr-FR", "de"]);
});
