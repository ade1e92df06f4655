// The inspector's numbers: how sliders show their values and where they show a stored value,
// the crop's drags, which swatch is the document's background, the names saved looks get, and
// looks that leave members out.

import { describe, expect, test } from "vitest";

import type { Background, Crop, Style } from "../../src/ipc";
import { isPresetBackground, backgroundPresets, swatchLook } from "../../src/editor/inspector/backgrounds";
import { cropOf, draggedCrop, isWholeCrop, type CropGrip } from "../../src/editor/inspector/crop";
import { degrees, factor, insetPercent, percent, signed, thousandths, withinRange, type ValueFormat } from "../../src/editor/inspector/formats";
import { completeStyle, styleDefaults } from "../../src/editor/inspector/lookDefaults";
import { appliedLook, presetName } from "../../src/editor/inspector/presets";
import { cameraVideoFile } from "../../src/editor/preview/cameraVideo";

describe("value formats", () => {
  const cases: [string, ValueFormat, number, string][] = [
    // percent: the padding, the shadow, the camera's size
    ["percent", percent, 0.25, "25%"],
    ["percent of 0", percent, 0, "0%"],
    ["percent rounds", percent, 0.125, "13%"],
    // signed: the camera's grading
    ["signed above 0", signed, 0.3, "+30"],
    ["signed below 0", signed, -0.25, "-25"],
    ["signed 0", signed, 0, "0"],
    ["signed, a negative that rounds to 0 has no minus", signed, -0.001, "0"],
    // factor: sizes and zooms
    ["factor", factor, 2, "2.0×"],
    ["factor of a fraction", factor, 1.25, "1.3×"],
    // the inset in tenths of a percent
    ["inset", insetPercent, 0.035, "3.5%"],
    ["inset, a whole percent", insetPercent, 0.05, "5%"],
    // the corner radius in thousandths, the shadow's angle in degrees
    ["corners", thousandths, 0.012, "12"],
    ["degrees", degrees, 90, "90°"],
    ["degrees round", degrees, 358.6, "359°"],
  ];
  test.each(cases)("%s: %s", (_, format, value, shown) => {
    expect(format(value)).toBe(shown);
  });
});

describe("a stored value shows within the slider's range", () => {
  test.each([
    ["inside", 0.1, 0.1],
    ["above the top", 0.9, 0.25],
    ["below the bottom", -1, 0],
    ["not a number", Number.NaN, 0],
    ["missing", undefined, 0],
  ])("%s", (_, value, shown) => {
    expect(withinRange(value, 0, 0.25)).toBe(shown);
  });
});

describe("the crop's drags", () => {
  const whole: Crop = { x: 0, y: 0, w: 1, h: 1 };
  const middle: Crop = { x: 0.2, y: 0.2, w: 0.5, h: 0.4 };
  const cases: [string, Crop, CropGrip, number, number, Crop][] = [
    // moving keeps the size and stops at the picture's edges
    ["moved", middle, "move", 0.1, -0.1, { x: 0.3, y: 0.1, w: 0.5, h: 0.4 }],
    ["moved past the right and bottom", middle, "move", 1, 1, { x: 0.5, y: 0.6, w: 0.5, h: 0.4 }],
    ["moved past the left and top", middle, "move", -1, -1, { x: 0, y: 0, w: 0.5, h: 0.4 }],
    ["the whole picture cannot move", whole, "move", 0.3, 0.3, whole],
    // a corner moves its two sides, never past the picture nor within 0.1 of the sides across
    ["top left inward", whole, "topLeft", 0.25, 0.5, { x: 0.25, y: 0.5, w: 0.75, h: 0.5 }],
    ["top left past the far corner stops 0.1 before it", whole, "topLeft", 2, 2, { x: 0.9, y: 0.9, w: 0.1, h: 0.1 }],
    ["top left out of the picture", middle, "topLeft", -1, -1, { x: 0, y: 0, w: 0.7, h: 0.6 }],
    ["top right past the far corner", middle, "topRight", -2, 2, { x: 0.2, y: 0.5, w: 0.1, h: 0.1 }],
    ["bottom left out of the picture", middle, "bottomLeft", -1, 1, { x: 0, y: 0.2, w: 0.7, h: 0.8 }],
    ["bottom right past the far corner", middle, "bottomRight", -2, -2, { x: 0.2, y: 0.2, w: 0.1, h: 0.1 }],
    ["bottom right out of the picture", middle, "bottomRight", 1, 1, { x: 0.2, y: 0.2, w: 0.8, h: 0.8 }],
  ];
  test.each(cases)("%s", (_, start, grip, dx, dy, expected) => {
    expect(draggedCrop(start, grip, dx, dy)).toEqual(expected);
  });

  test.each([
    ["missing", undefined, { x: 0, y: 0, w: 1, h: 1 }],
    ["partly given", { x: 0.2, w: 0.5 }, { x: 0.2, y: 0, w: 0.5, h: 1 }],
    ["smaller than a tenth", { x: 0.5, y: 0.5, w: 0.01, h: 0.2 }, { x: 0.5, y: 0.5, w: 0.1, h: 0.2 }],
    ["past the picture", { x: 0.8, y: 0, w: 0.5, h: 1 }, { x: 0.5, y: 0, w: 0.5, h: 1 }],
  ])("a stored crop %s shows as the preview reads it", (_, stored, shown) => {
    expect(cropOf(stored as Partial<Crop> | undefined)).toEqual(shown);
  });

  test("only the whole picture is whole", () => {
    expect(isWholeCrop({ x: 0, y: 0, w: 1, h: 1 })).toBe(true);
    expect(isWholeCrop({ x: 0, y: 0, w: 1, h: 0.999999 })).toBe(false);
  });
});

describe("the swatch of the document's background", () => {
  const aurora = backgroundPresets[0].background;
  const cases: [string, Background | null, string | null][] = [
    ["the start look's gradient is Aurora", { type: "gradient", from: "#6366f1", to: "#ec4899", angle: 135 }, "Aurora"],
    ["Aurora's colours at another angle are none", { type: "gradient", from: "#6366f1", to: "#ec4899", angle: 136 }, null],
    ["Peach shares Aurora's angle, not its colours", { type: "gradient", from: "#fde68a", to: "#fb7185", angle: 135 }, "Peach"],
    ["a solid colour", { type: "solid", color: "#27272a" }, "Graphite"],
    ["a solid of another colour", { type: "solid", color: "#27272b" }, null],
    ["none", { type: "none" }, "None"],
    ["a member the preset lacks plays no part", { type: "none", color: "#000000" } as unknown as Background, "None"],
    ["a picture is never a swatch", { type: "image", path: "/b/x.jpg", blur: 0 }, null],
    ["no background", null, null],
  ];
  test.each(cases)("%s", (_, current, chosen) => {
    const matching = backgroundPresets.filter((preset) => isPresetBackground(preset.background, current)).map((preset) => preset.name);
    expect(matching).toEqual(chosen === null ? [] : [chosen]);
  });

  test("swatches paint their backgrounds", () => {
    expect(swatchLook(aurora)).toEqual({ backgroundImage: "linear-gradient(135deg, #6366f1, #ec4899)" });
    expect(swatchLook({ type: "solid", color: "#000000" })).toEqual({ backgroundColor: "#000000" });
    expect(swatchLook({ type: "none" })).toMatchObject({ backgroundColor: "#ddd", backgroundSize: "24px 24px" });
  });
});

describe("saved looks", () => {
  test.each([
    ["a typed name, trimmed", "  Demo look ", 2, "Demo look"],
    ["an empty name with two saved", "", 2, "Look 3"],
    ["blanks only, none saved", "   ", 0, "Look 1"],
    ["markup stays text", "<b>Bold</b>", 0, "<b>Bold</b>"],
  ])("%s", (_, typed, saved, name) => {
    expect(presetName(typed, saved)).toBe(name);
  });

  const documentLook = completeStyle({ padding: 0.2, crop: { x: 0.1, y: 0.1, w: 0.5, h: 0.5 } });

  test("a preset applies whole and the document keeps its crop", () => {
    const preset: Style = { ...completeStyle({ padding: 0.05, shadow: 0.4 }), crop: { x: 0.3, y: 0.3, w: 0.2, h: 0.2 } };
    expect(appliedLook(preset, documentLook)).toEqual({ ...preset, crop: { x: 0.1, y: 0.1, w: 0.5, h: 0.5 } });
  });

  test("a preset that leaves members out applies with the values those members take when missing", () => {
    const applied = appliedLook({ padding: 0.05, camera: { size: 0.3 }, cursor: null, background: { type: "solid", color: "#102030" } }, documentLook);
    expect(applied).toEqual({
      ...styleDefaults, padding: 0.05, background: { type: "solid", color: "#102030" },
      camera: { ...styleDefaults.camera, size: 0.3 }, crop: { x: 0.1, y: 0.1, w: 0.5, h: 0.5 },
    });
    expect(applied).toMatchObject({ shadowAngle: 90, shadowDistance: 0.25, shadowSoftness: 0.2, insetColor: "#ffffff" });
    expect(applied.camera).toMatchObject({ layout: "overlay", avoidCursor: true, removeBackground: false });
    expect(applied.cursor).toMatchObject({ look: "macos", size: 1, smoothing: 0, clickSound: false, loopPosition: false });
  });

  test("a whole look from nothing is the defaults, and shares nothing with them", () => {
    const look = completeStyle(null);
    expect(look).toEqual(styleDefaults);
    look.camera.size = 0.5;
    look.crop.w = 0.5;
    expect(styleDefaults.camera.size).toBe(0.22);
    expect(styleDefaults.crop.w).toBe(1);
  });

  test("a member of the wrong kind takes its default; unknown members stay", () => {
    const look = completeStyle({ padding: "wide", shadow: null, background: { color: "#fff" }, extra: 1 } as never);
    expect(look).toMatchObject({ padding: 0, shadow: 0, background: { type: "none" }, extra: 1 });
  });
});

test.each([
  ["background removal on, the cut-out made", true, true, "webcam-cutout.mov"],
  ["background removal on, no cut-out yet", true, false, "webcam.mov"],
  ["background removal off", false, true, "webcam.mov"],
] as const)("the preview's camera video: %s", (_, removeBackground, hasCameraCutout, file) => {
  expect(cameraVideoFile({ removeBackground }, hasCameraCutout)).toBe(file);
});
