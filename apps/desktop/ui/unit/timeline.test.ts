// The timeline's arithmetic: kept part under a time, output time and duration, split, cutting
// ranges out, filler words, the one rounding of written times, and the drags' limits.

import { describe, expect, test } from "vitest";

import type { ClipSegment } from "../src/ipc";
import {
  cutRanges, fillerRanges, isFillerWord, outputDuration, outputTimeAt, segmentIndexAt, splitAt, wholeMs,
} from "../src/editor/store";
import { gripAt, moveZoom, resizeZoomEnd, resizeZoomStart, trimEnd, trimStart } from "../src/editor/timeline/drags";

const part = (startMs: number, endMs: number, speed = 1): ClipSegment => ({ startMs, endMs, speed });
// A 10 s recording with a cut from 4 to 6 s.
const cutMiddle = [part(0, 4000), part(6000, 10000)];

describe("segment index, output time and duration", () => {
  test.each([
    [cutMiddle, 0, 0, 0],
    [cutMiddle, 3999, 0, 3999],
    [cutMiddle, 4000, -1, 4000],
    [cutMiddle, 5000, -1, 4000],
    [cutMiddle, 7000, 1, 5000],
    [cutMiddle, 10000, -1, 8000],
    [cutMiddle, -5, -1, 0],
    [[part(0, 2000, 2), part(2000, 4000)], 3000, 1, 2000],
    [[part(0, 2000, 0)], 1000, 0, 1000],
  ])("%j at %d: index %d, output %d", (segments, t, index, output) => {
    expect(segmentIndexAt(segments, t)).toBe(index);
    expect(outputTimeAt(segments, t)).toBe(output);
  });

  test.each([
    [cutMiddle, 8000],
    [[part(0, 4000, 2), part(6000, 10000)], 6000],
    [[part(0, 1000, 0)], 1000],
    [[], 0],
  ])("%j lasts %d ms", (segments, duration) => {
    expect(outputDuration(segments)).toBe(duration);
  });
});

describe("split", () => {
  test.each([
    ["99 ms after a start", 99, [part(0, 5000, 1.5)]],
    ["99 ms before an end", 4901, [part(0, 5000, 1.5)]],
    ["100 ms after a start", 100, [part(0, 100, 1.5), part(100, 5000, 1.5)]],
    ["in the middle", 1235, [part(0, 1235, 1.5), part(1235, 5000, 1.5)]],
    ["after the end", 6000, [part(0, 5000, 1.5)]],
  ])("%s", (_, t, expected) => {
    expect(splitAt([part(0, 5000, 1.5)], t)).toEqual(expected);
  });

  test("inside a cut nothing changes", () => {
    expect(splitAt(cutMiddle, 5000)).toEqual(cutMiddle);
  });
});

describe("cut ranges", () => {
  test.each([
    ["a padded filler inside a part", [part(0, 5000)], [[960, 1240]], [part(0, 960), part(1240, 5000)]],
    ["a 30 ms piece at a start is dropped", [part(0, 5000)], [[30, 1000]], [part(1000, 5000)]],
    ["a range over a cut", cutMiddle, [[3500, 6500]], [part(0, 3500), part(6500, 10000)]],
    ["a range wholly in a cut", cutMiddle, [[4500, 5500]], cutMiddle],
    ["neighbours of one speed merge", [part(0, 1000), part(1000, 2000)], [], [part(0, 2000)]],
    ["neighbours of two speeds stay apart", [part(0, 1000), part(1000, 2000, 2)], [], [part(0, 1000), part(1000, 2000, 2)]],
    ["everything cut", [part(0, 1000)], [[0, 1000]], []],
  ] as const)("%s", (_, segments, ranges, expected) => {
    expect(cutRanges(segments, ranges)).toEqual(expected);
  });
});

describe("filler words", () => {
  test.each([
    ["um", true], ["UHM!", true], ["Erm,", true], ["mhm", true], ["hmm...", true], ["ähm", false],
    ["mm-hm", false], ["umbrella", false], ["", false], ["uh-uh", false], ["«Ah»", true],
  ])("%j is a filler word: %s", (text, filler) => {
    expect(isFillerWord(text)).toBe(filler);
  });

  test("ranges are padded by 40 ms, never before 0", () => {
    const words = [{ startMs: 1000, endMs: 1200, text: "um" }, { startMs: 1300, endMs: 1500, text: "so" }, { startMs: 10, endMs: 90, text: "Uh," }];
    expect(fillerRanges(words)).toEqual([[960, 1240], [0, 130]]);
  });
});

test.each([
  [1234.6, 1235], [1234.4, 1234], [-3, 0], [Number.NaN, null], [Number.POSITIVE_INFINITY, null], [5e12, 4294967295],
])("written time of %d is %j", (value, written) => {
  expect(wholeMs(value)).toBe(written);
});

describe("drags", () => {
  // The only part of a 10 s recording, 1 to 9 s, trimmed by d.
  test.each([
    ["left past 0 stops at 0", "start", -5000, 0],
    ["left past the end stops 200 ms before it", "start", 9000, 8800],
    ["left by 500 ms", "start", 500.4, 1500],
    ["right past the end stops at the end", "end", 5000, 10000],
    ["right past the start stops 200 ms after it", "end", -9000, 1200],
  ] as const)("trim %s", (_, edge, d, expected) => {
    const bounds = { startMs: 1000, endMs: 9000, lowerMs: 0, upperMs: 10000 };
    expect(edge === "start" ? trimStart(bounds, d) : trimEnd(bounds, d)).toBe(expected);
  });

  test("a trim never crosses the neighbouring part", () => {
    expect(trimStart({ startMs: 6000, endMs: 9000, lowerMs: 4000, upperMs: 10000 }, -5000)).toBe(4000);
    expect(trimEnd({ startMs: 0, endMs: 4000, lowerMs: 0, upperMs: 6000 }, 5000)).toBe(6000);
  });

  // A zoom from 2 to 5 s in a 10 s recording.
  const zoom = { startMs: 2000, endMs: 5000 };
  test.each([
    ["its body past the end keeps it whole, ending at the end", () => moveZoom(zoom, 10000, 9000), [7000, 10000]],
    ["its body before 0 starts at 0", () => moveZoom(zoom, 10000, -9000), [0, 3000]],
    ["its right grip to its left edge leaves it 300 ms long", () => resizeZoomEnd(zoom, 10000, -3000), [2000, 2300]],
    ["its left grip to its right edge leaves it 300 ms long", () => resizeZoomStart(zoom, 4000), [4700, 5000]],
    ["its left grip before 0 stops at 0", () => resizeZoomStart(zoom, -4000), [0, 5000]],
    ["its right grip past the end stops at the end", () => resizeZoomEnd(zoom, 10000, 9000), [2000, 10000]],
  ] as const)("a zoom dragged by %s", (_, drag, expected) => {
    const { startMs, endMs } = drag();
    expect([startMs, endMs]).toEqual(expected);
  });

  // A zoom box too narrow to draw its 6 px grips is pressed as if they were there: the end's
  // over the start's, the body between them.
  test.each([
    ["a wide box's left edge", 0, 100, "start"],
    ["a wide box's middle", 50, 100, "body"],
    ["a wide box's last 6 px", 94, 100, "end"],
    ["just inside the body", 6, 100, "body"],
    ["a 10 px box, where the grips overlap", 5, 10, "end"],
    ["a 10 px box's first 4 px", 3.9, 10, "start"],
    ["a box under a pixel", 0.4, 0.75, "end"],
  ] as const)("a press on %s", (_, offsetPx, widthPx, grip) => {
    expect(gripAt(offsetPx, widthPx)).toBe(grip);
  });
});
