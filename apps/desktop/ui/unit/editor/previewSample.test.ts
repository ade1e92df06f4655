// The preview's motion lookup: the exporter's own table at 2,000 times of the golden plan, bit
// for bit, and the lookup's edge cases.

import { describe, expect, test } from "vitest";

import type { FrameSample, PreviewPlan } from "../../src/ipc/bindings";
import { neutralSample, sampleAt } from "../../src/editor/preview/sample";
import planText from "../../../../../components/pellix-render/tests/data/motion_plan.json?raw";
import tableText from "../../../../../components/pellix-render/tests/data/motion_samples.json?raw";

type Case = { at: number | string; sample: FrameSample };

const motionFields = ["zoom", "focusX", "focusY", "cameraScale", "cameraFlip", "faceX", "faceY", "loupe", "loupeX", "loupeY"] as const;

// Object.is tells −0 from 0 and matches NaN: "the same double", which toEqual is not.
function differences(got: FrameSample, want: FrameSample): string[] {
  const out: string[] = [];
  const same = (name: string, a: unknown, b: unknown) => {
    if (!Object.is(a, b))
      out.push(`${name}: ${String(a)} ≠ ${String(b)}`);
  };
  same("t", got.t, want.t);
  for (const name of motionFields)
    same(name, got[name], want[name]);
  same("cursor", got.cursor === null, want.cursor === null);
  if (got.cursor && want.cursor)
    for (const name of ["x", "y", "scale", "opacity", "kind"] as const)
      same(`cursor.${name}`, got.cursor[name], want.cursor[name]);
  same("ripples", JSON.stringify(got.ripples), JSON.stringify(want.ripples));
  same("keys", JSON.stringify(got.keys), JSON.stringify(want.keys));
  return out;
}

describe("the exporter's table", () => {
  const plan = JSON.parse(planText) as PreviewPlan;
  const cases = (JSON.parse(tableText) as { cases: Case[] }).cases;

  test("has the 2,000 times, the odd ones among them", () => {
    expect(cases).toHaveLength(2000);
    const times = cases.map((c) => Number(c.at));
    expect(times.some(Number.isNaN)).toBe(true);
    for (const t of [-5, 16.5, Infinity, -Infinity])
      expect(times).toContain(t);
    expect(Math.max(...times.filter(Number.isFinite))).toBeGreaterThan(plan.frames.length * plan.intervalMs);
  });

  test("every motion field of every case is the same double", () => {
    const wrong = cases.flatMap((c) => differences(sampleAt(plan, Number(c.at)), c.sample).map((d) => `at ${c.at}: ${d}`));
    expect(wrong.slice(0, 10)).toEqual([]);
  });
});

function frame(t: number, v: number, cursor: FrameSample["cursor"] = null): FrameSample {
  return {
    t,
    zoom: 1 + v,
    focusX: v,
    focusY: 2 * v,
    cursor,
    ripples: [{ x: v, y: v, progress: v }],
    keys: { text: `key${t}`, opacity: v },
    cameraScale: v,
    cameraFlip: v,
    faceX: v,
    faceY: v,
    loupe: 1 + 2 * v,
    loupeX: v,
    loupeY: v,
  };
}

const cursor = (v: number, kind: string) => ({ x: v, y: v, scale: 1 - v, opacity: v, kind });

describe("sampleAt", () => {
  test.each([
    [-5, 0],
    [NaN, 0],
    [-Infinity, 0],
    [16.9, 16],
    [Infinity, 4294967295],
    [1e300, 4294967295],
  ])("no plan or no frames at %s: the neutral sample with t %s", (t, want) => {
    expect(sampleAt(null, t)).toEqual(neutralSample(want));
    expect(sampleAt({ intervalMs: 33, frames: [] }, t)).toEqual(neutralSample(want));
  });

  test("halfway blends the numbers and takes ripples, keys and the cursor's kind from the later frame", () => {
    const plan = { intervalMs: 33, frames: [frame(0, 0.2, cursor(0.2, "arrow")), frame(33, 0.6, cursor(0.6, "ibeam"))] };
    const s = sampleAt(plan, 16.5);
    expect(s.zoom).toBeCloseTo(1.4, 12);
    expect(s.focusY).toBeCloseTo(0.8, 12);
    expect(s.cursor).toMatchObject({ kind: "ibeam" });
    expect(s.cursor?.x).toBeCloseTo(0.4, 12);
    expect(s.ripples).toEqual(plan.frames[1].ripples);
    expect(s.keys).toEqual(plan.frames[1].keys);
    const before = sampleAt(plan, 16.4);
    expect(before.cursor?.kind).toBe("arrow");
    expect(before.keys).toEqual(plan.frames[0].keys);
  });

  test.each([
    ["one frame", [frame(0, 0.3, cursor(0.3, "arrow"))], [0, 20, 9000, NaN, -1]],
    ["past the end of two", [frame(0, 0.1), frame(33, 0.7, cursor(0.7, "pointer"))], [50, 10000, 1e12]],
  ])("%s gives the last frame with the asked time", (_, frames, times) => {
    const plan = { intervalMs: 33, frames };
    for (const t of times)
      expect(sampleAt(plan, t)).toEqual({ ...frames[frames.length - 1], t: Number.isNaN(t) || t < 0 ? 0 : Math.min(Math.trunc(t), 4294967295) });
  });

  test("a plan of 10 frames every 33 ms at 10,000 ms: the last frame, no extrapolation", () => {
    const frames = Array.from({ length: 10 }, (_, i) => frame(33 * i, i / 10));
    expect(sampleAt({ intervalMs: 33, frames }, 10000).focusX).toBe(0.9);
  });

  test.each([
    ["later", 0, null],
    ["later", 16.49, null],
    ["later", 16.5, cursor(0.9, "ibeam")],
    ["later", 32.9, cursor(0.9, "ibeam")],
    ["earlier", 0, cursor(0.1, "arrow")],
    ["earlier", 16.49, cursor(0.1, "arrow")],
    ["earlier", 16.5, null],
  ])("a cursor only in the %s frame, at %s ms: %o", (which, t, want) => {
    const frames = which === "later" ? [frame(0, 0), frame(33, 1, cursor(0.9, "ibeam"))] : [frame(0, 0, cursor(0.1, "arrow")), frame(33, 1)];
    expect(sampleAt({ intervalMs: 33, frames }, t).cursor).toEqual(want);
  });

  test("an interval of 0 counts as 1 ms", () => {
    const plan = { intervalMs: 0, frames: [frame(0, 0), frame(1, 1), frame(2, 0.5)] };
    expect(sampleAt(plan, 1.5).focusX).toBe(0.75);
    expect(sampleAt(plan, 7).focusX).toBe(0.5);
  });

  test("missing or non-finite numbers count as neutral, missing cursor fields as 0 and 1", () => {
    const partial = { t: 0, ripples: [], keys: null, cursor: { kind: "arrow" } } as unknown as FrameSample;
    const broken = { ...frame(33, 0.5), zoom: NaN, focusX: Infinity, cursor: { x: 0.5, y: 0.5, scale: 1, opacity: 1, kind: "arrow" } };
    const s = sampleAt({ intervalMs: 33, frames: [partial, broken] }, 16.5);
    expect(s).toMatchObject({ zoom: 1, focusX: 0.5, loupe: 1.5, cameraFlip: 0.25 });
    expect(s.cursor).toEqual({ x: 0.25, y: 0.25, scale: 1, opacity: 1, kind: "arrow" });
  });
});
