// The preview compositor's and painters' numbers: layouts, the view, fades, the loupe, the cursor
// trail, the keys label, caption wrapping and highlighting, the grade filter, the bubble and the
// phone outline; and whole frames of odd documents drawn onto a recording context, which must
// never throw.

import { describe, expect, test } from "vitest";

import type { FrameSample, Mask, Style } from "../../src/ipc/bindings";
import type { Support } from "../../src/editor/preview/canvasSupport";
import {
  cursorCopies,
  drawFrame,
  layoutFor,
  loupeAppearance,
  Mapping,
  maskArea,
  maskOpacity,
  splitRects,
  viewOf,
  type FrameInput,
} from "../../src/editor/preview/compositor";
import {
  bubbleGeometry,
  coverCrop,
  faceSquare,
  gradeFilter,
  gradeSvgValues,
  highlightedWord,
  keysBadgeRect,
  keysLabel,
  phoneGeometry,
  spriteFor,
  wrapCaption,
  type SpriteMap,
} from "../../src/editor/preview/painters";
import { squirclePoints } from "../../src/editor/preview/shapes";
import { neutralSample } from "../../src/editor/preview/sample";

const asStyle = (s: object) => s as unknown as Style;

describe("layoutFor", () => {
  test("a 2880 × 1800 recording, auto, padding 0.1", () => {
    const l = layoutFor(2880, 1800, asStyle({ aspect: "auto", padding: 0.1 }));
    expect(l.width).toBeCloseTo(1920, 9);
    expect(l.height).toBeCloseTo(1344, 9);
    expect([l.x, l.y, l.w, l.h, l.pad].map((v) => Math.round(v * 1e9) / 1e9)).toEqual([192, 192, 1536, 960, 192]);
  });

  test("the same, wide, padding 0.05: the width wanted is capped at 1920", () => {
    const l = layoutFor(2880, 1800, asStyle({ aspect: "wide", padding: 0.05 }));
    expect([l.width, l.height, l.pad]).toEqual([1920, 1080, 96]);
    expect(l.w).toBeCloseTo(1420.8, 9);
    expect(l.h).toBeCloseTo(888, 9);
    expect(l.x).toBeCloseTo((1920 - 1420.8) / 2, 9);
    expect(l.y).toBeCloseTo(96, 9);
  });

  test.each([
    ["vertical", 9 / 16],
    ["square", 1],
    ["classic", 4 / 3],
  ])("%s has its ratio", (aspect, ratio) => {
    const l = layoutFor(1920, 1080, asStyle({ aspect }));
    expect(l.width / l.height).toBeCloseTo(ratio, 12);
    expect(l.width).toBeLessThanOrEqual(1920);
  });

  test.each([
    ["missing style", undefined, { pad: 0, radius: 0, w: 1920 }],
    ["padding above 0.3 is 0.3", { padding: 0.9 }, { pad: ((1920 * 0.3) / 0.4) * (1920 / (1920 + (2 * 1920 * 0.3) / 0.4)) }],
    ["NaN padding and radius count as 0", { padding: NaN, cornerRadius: NaN }, { pad: 0, radius: 0 }],
    ["a negative radius is no radius", { cornerRadius: -1 }, { radius: 0 }],
    ["radius is a fraction of the content width", { cornerRadius: 0.03 }, { radius: 0.03 * 1920 }],
  ])("%s", (_, style, want) => {
    const l = layoutFor(1920, 1080, style && asStyle(style));
    for (const [key, value] of Object.entries(want))
      expect(l[key as keyof typeof l]).toBeCloseTo(value, 9);
  });
});

describe("viewOf", () => {
  const content = { x: 0, y: 0, w: 1000, h: 625 };

  test("zoom 2 with focus (0.95, 0.5) ends at the picture's right edge", () => {
    const v = viewOf(2880, 1800, undefined, 2, 0.95, 0.5, content);
    expect([v.left, v.width, v.left + v.width, v.top]).toEqual([1440, 1440, 2880, 450]);
    expect(v.scale).toBeCloseTo(1000 / 1440, 12);
  });

  test.each([
    ["a zoom below 1 is 1", 0.5, 0.5, 0.5, { left: 0, width: 2880 }],
    ["a NaN zoom is 1", NaN, 0.5, 0.5, { left: 0, width: 2880 }],
    ["a non-finite focus is the middle", 2, NaN, Infinity, { left: 720, top: 450 }],
  ])("%s", (_, zoom, fx, fy, want) => {
    expect(viewOf(2880, 1800, undefined, zoom, fx, fy, content)).toMatchObject(want);
  });

  test("the view stays inside the crop", () => {
    const style = asStyle({ crop: { x: 0.5, y: 0.5, w: 0.5, h: 0.5 } });
    const v = viewOf(1000, 1000, style, 2, 0, 0, content);
    expect([v.left, v.top, v.width]).toEqual([500, 500, 250]);
  });
});

describe("masks", () => {
  const mask = { startMs: 1000, endMs: 2000 };

  test.each([
    [700, 0],
    [800, 0],
    [900, 0.5],
    [1000, 1],
    [2000, 1],
    [2100, 0.5],
    [2200, 0],
  ])("a mask from 1000 to 2000 ms at %s ms: opacity %s", (t, want) => {
    expect(maskOpacity(mask, t)).toBeCloseTo(want, 12);
  });

  test.each([
    ["end before start", { startMs: 2000, endMs: 1000 }],
    ["end at start", { startMs: 1000, endMs: 1000 }],
    ["NaN times", { startMs: NaN, endMs: 2000 }],
  ])("%s is never shown", (_, m) => {
    expect(maskOpacity(m, 1500)).toBe(0);
  });

  const mapping = new Mapping({ x: 100, y: 50, w: 800, h: 450 }, { left: 0, top: 0, width: 1600, height: 900, scale: 0.5 }, 1600, 900);

  test.each([
    ["inside", { x: 0.25, y: 0.5, w: 0.25, h: 0.25 }, { x: 300, y: 275, w: 200, h: 112.5 }],
    ["over the edge is cut at the content", { x: 0.9, y: 0.9, w: 0.5, h: 0.5 }, { x: 820, y: 455, w: 80, h: 45 }],
    ["off the picture", { x: 1.2, y: 0.2, w: 0.1, h: 0.1 }, null],
    ["no width", { x: 0.2, y: 0.2, w: 0, h: 0.1 }, null],
    ["not finite", { x: NaN, y: 0.2, w: 0.1, h: 0.1 }, null],
  ])("mask area %s", (_, rect, want) => {
    const got = maskArea(mapping, rect);
    if (want === null)
      expect(got).toBeNull();
    else
      for (const [key, value] of Object.entries(want))
        expect(got?.[key as "x"]).toBeCloseTo(value, 9);
  });
});

test.each([
  [1, 0],
  [1.004, 0.01],
  [1.2, 0.5],
  [1.4, 1],
  [3, 1],
  [NaN, 0],
])("loupe %s opens %s of the way", (loupe, want) => {
  expect(loupeAppearance(loupe)).toBeCloseTo(want, 9);
});

test("loupe 1.2 has a radius of a tenth of the content's shorter side", () => {
  expect(Math.min(800, 450) * 0.2 * loupeAppearance(1.2)).toBeCloseTo(45, 9);
});

describe("cursorCopies", () => {
  test("a movement of more than 6c gives five copies, the farthest at 0.07 of the opacity", () => {
    const copies = cursorCopies({ x: 0, y: 0 }, { x: 100, y: 0 }, 10, 1);
    expect(copies.map((c) => c.x)).toEqual([80, 60, 40, 20, 0]);
    expect(copies[0].opacity).toBeCloseTo(0.07, 12);
    expect(copies.map((c) => Math.round(c.opacity * 100) / 100)).toEqual([0.07, 0.14, 0.21, 0.28, 1]);
  });

  test("up to 6c, one copy at the cursor", () => {
    expect(cursorCopies({ x: 0, y: 0 }, { x: 60, y: 0 }, 10, 0.5)).toEqual([{ x: 0, y: 0, opacity: 0.5 }]);
  });
});

test("split: the screen beside a 3:4 camera panel, centred", () => {
  const { screen, camera } = splitRects({ x: 0, y: 0, w: 1600, h: 900 });
  expect(camera.w / camera.h).toBeCloseTo(0.75, 12);
  expect(screen.w / screen.h).toBeCloseTo(16 / 9, 12);
  expect(camera.x - (screen.x + screen.w)).toBeCloseTo(32, 9);
  expect(screen.x).toBeCloseTo(1600 - (camera.x + camera.w), 9);
});

describe("keysLabel", () => {
  test.each([
    ["⌘⇧K", "⌘ ⇧ K"],
    ["⌘⇧", "⌘ ⇧"],
    ["Ctrl+S", "Ctrl+S"],
    ["K⌘", "⌘ K"],
    ["", ""],
  ])("%s shows as %s", (text, want) => {
    expect(keysLabel(text)).toBe(want);
  });
});

describe("keysBadgeRect", () => {
  // 1920 × 1080: a = 48.6; the content 1536 × 864 at (192, 108).
  const content = { x: 192, y: 108, w: 1536, h: 864 };
  test.each([
    ["bottom, with the font's line (as the export)", { width: 150, fontBoundingBoxAscent: 47, fontBoundingBoxDescent: 12 }, "bottom", 59 + 24.3, 972 - 59 - 24.3 - 48.6],
    ["top, with the font's line", { width: 150, fontBoundingBoxAscent: 47, fontBoundingBoxDescent: 12 }, "top", 59 + 24.3, 108 + 48.6],
    ["bottom, no font metrics: a flat 1.9a", { width: 150 }, "bottom", 1.9 * 48.6, 972 - 1.9 * 48.6 - 48.6],
    ["NaN metrics count as none", { width: 150, fontBoundingBoxAscent: NaN, fontBoundingBoxDescent: 12 }, "bottom", 1.9 * 48.6, 972 - 1.9 * 48.6 - 48.6],
  ] as const)("%s", (_, label, position, h, y) => {
    const r = keysBadgeRect(label, content, 1920, 1080, { position });
    expect(r.w).toBeCloseTo(150 + 1.4 * 48.6, 9);
    expect(r.x).toBeCloseTo(960 - r.w / 2, 9);
    expect(r.h).toBeCloseTo(h, 9);
    expect(r.y).toBeCloseTo(y, 9);
  });
});

describe("captions", () => {
  test("43 characters break at the space nearest the middle; 42 stay on one line", () => {
    const long = "aaaa bbbbbbbbbbbbbbbb ccccccccccc ddddddddd";
    expect(Array.from(long)).toHaveLength(43);
    expect(wrapCaption(long)).toEqual(["aaaa bbbbbbbbbbbbbbbb", "ccccccccccc ddddddddd"]);
    const fits = long.slice(0, 42);
    expect(wrapCaption(fits)).toEqual([fits]);
  });

  test.each([
    ["a line break kept as it is", "one\ntwo", ["one", "two"]],
    ["no spaces: one line", "x".repeat(60), ["x".repeat(60)]],
    ["equally near spaces: the first", `${"a".repeat(20)} b ${"c".repeat(20)}`, ["a".repeat(20), `b ${"c".repeat(20)}`]],
  ])("%s", (_, text, want) => {
    expect(wrapCaption(text)).toEqual(want);
  });

  test.each([
    ["words of 5, 3 and 5 letters at 0.5: the second", "hello the world", 0.5, 1],
    ["at 0: the first", "hello the world", 0, 0],
    ["at 1: the last", "hello the world", 1, 2],
    ["an empty text: none", "  ", 0.5, -1],
    ["words across lines count on", "a b\nc", 0.99, 2],
  ])("highlight %s", (_, text, progress, want) => {
    expect(highlightedWord(text, progress)).toBe(want);
  });
});

describe("camera", () => {
  test.each([
    ["brightness 0.5 alone", { brightness: 0.5 }, "brightness(1.25)"],
    ["nothing", {}, "none"],
    ["all", { brightness: -0.5, contrast: 0.5, saturation: -1, warmth: 0.2 }, "brightness(0.75) contrast(1.25) saturate(0) url(#pellix-camera-grade)"],
    ["sharpen alone", { sharpen: 0.4 }, "url(#pellix-camera-grade)"],
    ["a negative sharpen is none", { sharpen: -1 }, "none"],
    ["NaN values are none", { brightness: NaN, warmth: NaN }, "none"],
  ])("grade filter: %s", (_, camera, want) => {
    expect(gradeFilter(camera)).toBe(want);
  });

  test("the SVG grade raises red and lowers blue with warmth, and sharpens with a cross kernel", () => {
    expect(gradeSvgValues({ warmth: 1, sharpen: 1 })).toEqual({
      matrix: "1.1 0 0 0 0 0 1 0 0 0 0 0 0.9 0 0 0 0 0 1 0",
      kernel: "0 -0.5 0 -0.5 3 -0.5 0 -0.5 0",
    });
  });

  test("a bubble in the bottom-right corner with flip 0.5 sits halfway between the bottom corners", () => {
    const home = bubbleGeometry(1920, 1080, 100, { position: "bottomRight" }, 1, 0)!;
    const flipped = bubbleGeometry(1920, 1080, 100, { position: "bottomRight" }, 1, 1)!;
    const half = bubbleGeometry(1920, 1080, 100, { position: "bottomRight" }, 1, 0.5)!;
    expect(home.rect.w).toBeCloseTo(0.22 * 1080, 9);
    // The corner on whole pixels, as the export places it: 1920 − 50 − 237.6 = 1632.4 → 1632.
    expect(home.rect.x).toBe(Math.round(1920 - 50 - 0.22 * 1080));
    expect(home.rect.y).toBe(Math.round(1080 - 50 - 0.22 * 1080));
    expect(flipped.rect.x).toBe(50);
    expect(half.rect.x).toBe(Math.round((1920 - 50 - 0.22 * 1080 + 50) / 2));
    expect(half.rect.y).toBe(home.rect.y);
  });

  test.each([
    ["circle", 0.5],
    ["rounded", 0.22],
    ["square", 0.04],
    [undefined, 0.04],
  ])("a %s bubble's corner is %s of its size", (shape, fraction) => {
    const b = bubbleGeometry(1000, 1000, 0, { shape: shape as "circle" }, 1, 0)!;
    expect(b.radius / b.rect.w).toBeCloseTo(fraction, 12);
    expect(b.rect.y).toBeCloseTo(1000 - 30 - 220, 9);
  });

  test("no bubble without a size; the margin is at least 3 % of the shorter side", () => {
    expect(bubbleGeometry(1000, 1000, 0, {}, 0, 0)).toBeNull();
    expect(bubbleGeometry(1000, 1000, 0, {}, NaN, 0)?.rect.w).toBeCloseTo(220, 9);
    expect(bubbleGeometry(1000, 1000, 0, { position: "topLeft" }, 1, NaN)?.rect).toMatchObject({ x: 30, y: 30 });
  });

  test("crops follow the face and stay inside the picture", () => {
    expect(faceSquare(1280, 720, 0.9, 0.5)).toEqual({ x: 560, y: 0, w: 720, h: 720 });
    expect(faceSquare(1280, 720, 0.5, 0.5)).toEqual({ x: 280, y: 0, w: 720, h: 720 });
    expect(coverCrop(1280, 720, { x: 0, y: 0, w: 300, h: 400 }, 0, 0.5)).toEqual({ x: 0, y: 0, w: 540, h: 720 });
  });
});

describe("phone", () => {
  test("its outline has 84 points, each corner starting where the last ended", () => {
    const rect = { x: 10, y: 20, w: 400, h: 800 };
    const points = squirclePoints(rect, 66);
    expect(points).toHaveLength(84);
    const q = 1.35 * 66;
    const near = (p: { x: number; y: number }, x: number, y: number) => {
      // cos 90° is 6e-17, whose square root puts the corner's end 1e-6 from the edge.
      expect(p.x).toBeCloseTo(x, 5);
      expect(p.y).toBeCloseTo(y, 5);
    };
    near(points[0], 10, 20 + q);
    near(points[20], 10 + q, 20);
    near(points[21], 410 - q, 20);
    near(points[41], 410, 20 + q);
    near(points[63], 10 + q, 820);
    near(points[83], 10, 820 - q);
    for (const p of points) {
      expect(p.x).toBeGreaterThanOrEqual(10 - 1e-9);
      expect(p.x).toBeLessThanOrEqual(410 + 1e-9);
    }
  });

  test("the corner never reaches past half the shorter side", () => {
    const points = squirclePoints({ x: 0, y: 0, w: 100, h: 50 }, 1000);
    expect(points[0]).toEqual({ x: 0, y: 25 });
  });

  test("the phone's geometry: radius, band and bezel of the shorter side, a screen of the body's shape", () => {
    const p = phoneGeometry({ x: 0, y: 0, w: 1000, h: 500 });
    expect([p.radius, p.band, p.bezel, p.landscape]).toEqual([82.5, 6, 14, true]);
    expect(p.screen.w / p.screen.h).toBeCloseTo(2, 12);
    expect(p.screenRadius).toBeCloseTo(62.5, 12);
  });
});

test("a cursor kind without a sprite takes the arrow's; without any sprite there is none", () => {
  const arrow = { image: {} as CanvasImageSource, sprite: { kind: "arrow", png: "", hotX: 1, hotY: 1, width: 16, height: 16 } };
  const sprites: SpriteMap = new Map([["arrow", arrow]]);
  expect(spriteFor(sprites, "ibeam")).toBe(arrow);
  expect(spriteFor(new Map(), "arrow")).toBeUndefined();
});

// A 2D context that notes what is done to it; enough for the compositor to run through.
function recordingContext() {
  const calls: Array<{ name: string; args: unknown[]; alpha: unknown; fill: unknown }> = [];
  const state: Record<string | symbol, unknown> = { filter: "none", globalAlpha: 1, fillStyle: "#000", strokeStyle: "#000" };
  const stack: Array<Record<string | symbol, unknown>> = [];
  const gradient = { addColorStop() {} };
  const methods: Record<string, (...args: unknown[]) => unknown> = {
    save: () => stack.push({ ...state }),
    restore: () => Object.assign(state, stack.pop()),
    measureText: (text) => ({ width: String(text).length * 10 }),
    createLinearGradient: () => gradient,
    getImageData: () => ({ data: new Uint8ClampedArray(4), width: 1, height: 1 }),
  };
  const ctx = new Proxy({} as Record<string | symbol, unknown>, {
    get(_, name) {
      if (name in state)
        return state[name];
      const own = methods[String(name)];
      return (...args: unknown[]) => {
        calls.push({ name: String(name), args, alpha: state.globalAlpha, fill: state.fillStyle });
        return own?.(...args);
      };
    },
    set(_, name, value) {
      state[name] = value;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  return { ctx, calls, state };
}

// Kept pictures are painted straight onto the frame's context, so that its notes show them.
const supportFor = (frame: CanvasRenderingContext2D): Support => ({
  filters: true,
  urlFilters: true,
  canvas: () => recordingContext() as unknown as { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D },
  cached(_slot, _key, _w, _h, paint) {
    paint(frame);
    return {} as HTMLCanvasElement;
  },
  setGrade() {},
});

function frameInput(style: object, sample: Partial<FrameSample> = {}, masks: Mask[] = []): FrameInput {
  const image = {} as CanvasImageSource;
  return {
    screen: { image, width: 1920, height: 1080 },
    camera: { image, width: 640, height: 480 },
    style: asStyle(style),
    sample: { ...neutralSample(1000), ...sample },
    previous: neutralSample(967),
    sprites: new Map(),
    masks,
    background: null,
  };
}

describe("drawFrame", () => {
  const layout = layoutFor(1920, 1080, asStyle({ aspect: "wide", padding: 0.08 }));

  test.each([
    ["an empty style", {}],
    ["every number NaN", { padding: NaN, cornerRadius: NaN, shadow: NaN, inset: NaN, crop: { x: NaN, y: NaN, w: NaN, h: NaN }, cursor: { visible: true, size: NaN }, camera: { visible: true, size: NaN }, keys: { visible: true, size: NaN } }],
    ["every part on", { shadow: 1, inset: 0.1, deviceFrame: true, background: { type: "image", path: "/none.jpg", blur: 0.5 }, cursor: { visible: true, clickEffect: true, look: "dot" }, camera: { visible: true, layout: "split", warmth: 1 }, keys: { visible: true } }],
    ["an unknown camera layout and background", { background: { type: "plaid" }, camera: { visible: true, layout: "sideways" } }],
  ])("%s never throws", (_, style) => {
    const broken: Partial<FrameSample> = {
      zoom: NaN,
      focusX: Infinity,
      cursor: { x: NaN, y: 0.5, scale: NaN, opacity: NaN, kind: "nothing" },
      ripples: [{ x: NaN, y: 0.5, progress: 0.5 }],
      keys: { text: "⌘K", opacity: NaN },
      loupe: NaN,
      cameraScale: NaN,
    };
    const { ctx } = recordingContext();
    expect(() => drawFrame(ctx, layout, frameInput(style, broken, [{ startMs: NaN, endMs: 5, kind: "blur", rect: { x: 0, y: 0, w: 1, h: 1 } }]), supportFor(ctx))).not.toThrow();
  });

  test("a background picture not loaded yet fills the canvas with #111", () => {
    const { ctx, calls } = recordingContext();
    drawFrame(ctx, layout, frameInput({ background: { type: "image", path: "/x.jpg", blur: 0 } }), supportFor(ctx));
    expect(calls.find((c) => c.name === "fillRect")).toMatchObject({ fill: "#111", args: [0, 0, 1920, 1080] });
  });

  test("a shadow without padding draws no shadow", () => {
    const far = (style: object) => {
      const { ctx, state, calls } = recordingContext();
      let shadows = 0;
      const before = calls.length;
      drawFrame(ctx, layoutFor(1920, 1080, asStyle(style)), frameInput(style), supportFor(ctx));
      for (const c of calls.slice(before))
        if (c.name === "fill" && Number(state.shadowOffsetX) > 1000)
          shadows++;
      return { shadows, calls };
    };
    const padded = far({ shadow: 1, padding: 0.1 }).calls.filter((c) => c.name === "fill").length;
    const bare = far({ shadow: 1, padding: 0 }).calls.filter((c) => c.name === "fill").length;
    expect(padded - bare).toBe(1);
  });

  test("a fast cursor is copied five times from the farthest, at 0.07 to 1 of its opacity, around its tip", () => {
    const { ctx, calls } = recordingContext();
    const input = frameInput({ cursor: { visible: true, look: "dot", motionBlur: true } }, { cursor: { x: 0.5, y: 0.5, scale: 1, opacity: 1, kind: "arrow" } });
    input.previous = { ...input.previous, cursor: { x: 0.3, y: 0.5, scale: 1, opacity: 1, kind: "arrow" } };
    drawFrame(ctx, layout, input, supportFor(ctx));
    // Copies of a kept picture at its own size, after the kept background.
    const copies = calls.filter((c) => c.name === "drawImage" && c.args.length === 9 && c.args[3] === c.args[7]).slice(1);
    expect(copies.map((c) => Math.round(Number(c.alpha) * 100) / 100)).toEqual([0.07, 0.14, 0.21, 0.28, 1]);
    // The dot's disc has its centre at the copy's place: the kept picture's middle lands there.
    const last = copies[copies.length - 1].args.map(Number);
    const k = layout.w / 1920;
    expect(last[5] + last[7] / 2).toBeCloseTo(Math.round(layout.x + 0.5 * layout.w), 0);
    expect(last[6] + (last[8] - 0.6 * 2 * k) / 2).toBeCloseTo(Math.round(layout.y + 0.5 * layout.h), 0);
  });

  test("masks: a highlight at 900 ms of 1000–2000 is drawn at half opacity, none at 2200 ms or with end ≤ start", () => {
    const highlight = (t: number, m: Partial<Mask> = {}) => {
      const { ctx, calls } = recordingContext();
      drawFrame(ctx, layout, frameInput({}, { t }, [{ startMs: 1000, endMs: 2000, kind: "highlight", rect: { x: 0.2, y: 0.2, w: 0.3, h: 0.3 }, ...m }]), supportFor(ctx));
      return calls.filter((c) => c.name === "fill" && c.args[0] === "evenodd");
    };
    expect(highlight(900).map((c) => c.alpha)).toEqual([0.5]);
    expect(highlight(2200)).toEqual([]);
    expect(highlight(1500, { endMs: 900 })).toEqual([]);
    expect(highlight(1500, { rect: { x: 2, y: 2, w: 0.1, h: 0.1 } })).toEqual([]);
  });
});
