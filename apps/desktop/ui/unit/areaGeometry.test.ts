// The area picker's box, size text and where its label and toolbar go.

import { describe, expect, test } from "vitest";

import { boxBetween, sizeLabelAt, sizeText, toolbarAt, toolbarOffered } from "../src/pages/area/areaGeometry";

const view = { width: 1920, height: 1080 };

describe("boxBetween", () => {
  test.each([
    ["down and right", { x: 200, y: 100 }, { x: 600, y: 400 }],
    ["up and left", { x: 600, y: 400 }, { x: 200, y: 100 }],
    ["down and left", { x: 600, y: 100 }, { x: 200, y: 400 }],
    ["up and right", { x: 200, y: 400 }, { x: 600, y: 100 }],
  ])("%s gives the same box", (_, start, point) => {
    expect(boxBetween(start, point)).toEqual({ x: 200, y: 100, width: 400, height: 300 });
  });

  test("fractions stay as they are; the text rounds", () => {
    const box = boxBetween({ x: 10.25, y: 5 }, { x: 110.75, y: 55.5 });
    expect(box).toEqual({ x: 10.25, y: 5, width: 100.5, height: 50.5 });
    expect(sizeText(box)).toBe("101 × 51");
  });
});

test.each([
  [{ width: 16, height: 16 }, false, true],
  [{ width: 15, height: 300 }, false, false],
  [{ width: 300, height: 15.9 }, false, false],
  [{ width: 400, height: 300 }, true, false],
])("a %o box, dragging %s: toolbar %s", (size, dragging, offered) => {
  expect(toolbarOffered({ x: 0, y: 0, ...size }, dragging)).toBe(offered);
});

describe("placing", () => {
  const toolbar = { width: 180, height: 32 };
  const label = { width: 70, height: 18 };
  test.each([
    ["in the open: bottom 48 below, right-aligned", { x: 200, y: 100, width: 400, height: 300 }, { x: 420, y: 416 }],
    ["at the bottom edge: inside the window", { x: 200, y: 700, width: 400, height: 380 }, { x: 420, y: 1040 }],
    ["at the left edge, narrow: inside the window", { x: 0, y: 100, width: 20, height: 20 }, { x: 8, y: 136 }],
  ])("toolbar %s", (_, box, at) => {
    expect(toolbarAt(box, toolbar, view)).toEqual(at);
  });

  test.each([
    ["in the open: 28 above, at the left", { x: 200, y: 100, width: 400, height: 300 }, { x: 200, y: 72 }],
    ["at the top edge: inside the window", { x: 200, y: 10, width: 400, height: 300 }, { x: 200, y: 0 }],
    ["at the right edge: inside the window", { x: 1900, y: 500, width: 20, height: 20 }, { x: 1850, y: 472 }],
  ])("size label %s", (_, box, at) => {
    expect(sizeLabelAt(box, label, view)).toEqual(at);
  });
});
