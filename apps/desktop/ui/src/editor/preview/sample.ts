// The motion at any source time, blended from the two nearest frames of the back end's plan in
// exactly the steps the exporter takes, so that the preview and the export move alike to the last
// bit. Every number is a double here as it is there; the asked time is cut to whole milliseconds
// the same way, since mask fades read it.

import type { CursorSample, FrameSample, PreviewPlan } from "../../ipc/bindings";

const largestTime = 4294967295;

/** The motion when there is no plan, or it has no frames. */
export function neutralSample(t: number): FrameSample {
  return {
    t,
    zoom: 1,
    focusX: 0.5,
    focusY: 0.5,
    cursor: null,
    ripples: [],
    keys: null,
    cameraScale: 1,
    cameraFlip: 0,
    faceX: 0.5,
    faceY: 0.5,
    loupe: 1,
    loupeX: 0.5,
    loupeY: 0.5,
  };
}

// Cut towards zero and held at the top; never given NaN or a negative value.
function saturating(v: number, top: number): number {
  return v >= top ? top : Math.trunc(v);
}

// This form (not a·(1 − f) + b·f) gives a frame's own value bit for bit at f = 0.
function blend(a: number, b: number, f: number): number {
  return a + (b - a) * f;
}

// A field the plan left out, or one that is not a finite number, counts as its neutral value.
function field(value: number | undefined | null, neutral: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : neutral;
}

function cursorOf(c: CursorSample): CursorSample {
  return {
    x: field(c.x, 0),
    y: field(c.y, 0),
    scale: field(c.scale, 1),
    opacity: field(c.opacity, 1),
    kind: typeof c.kind === "string" ? c.kind : "arrow",
  };
}

/** The motion at source time `tMs`, as the exporter's own lookup gives it. */
export function sampleAt(plan: PreviewPlan | null | undefined, tMs: number): FrameSample {
  const t = Number.isNaN(tMs) || tMs < 0 ? 0 : tMs;
  const asked = saturating(t, largestTime) + 0; // + 0: an asked −0 is the time 0
  const frames = plan?.frames;
  if (!frames || frames.length === 0)
    return neutralSample(asked);

  const n = frames.length;
  const interval = !plan.intervalMs ? 1 : plan.intervalMs;
  const p = t / interval;
  const i = Math.min(saturating(p, Number.MAX_SAFE_INTEGER), n - 1);
  const j = Math.min(i + 1, n - 1);
  const f = Math.min(Math.max(p - i, 0), 1);
  const a = frames[i];
  const b = frames[j];
  const nearer = f < 0.5 ? a : b;

  const between = (key: NumberField, neutral: number) => blend(field(a[key], neutral), field(b[key], neutral), f);
  const out: FrameSample = {
    t: asked,
    zoom: between("zoom", 1),
    focusX: between("focusX", 0.5),
    focusY: between("focusY", 0.5),
    cursor: null,
    ripples: nearer.ripples ?? [],
    keys: nearer.keys ?? null,
    cameraScale: between("cameraScale", 1),
    cameraFlip: between("cameraFlip", 0),
    faceX: between("faceX", 0.5),
    faceY: between("faceY", 0.5),
    loupe: between("loupe", 1),
    loupeX: between("loupeX", 0.5),
    loupeY: between("loupeY", 0.5),
  };

  if (a.cursor && b.cursor) {
    const ca = cursorOf(a.cursor);
    const cb = cursorOf(b.cursor);
    out.cursor = {
      x: blend(ca.x, cb.x, f),
      y: blend(ca.y, cb.y, f),
      scale: blend(ca.scale, cb.scale, f),
      opacity: blend(ca.opacity, cb.opacity, f),
      kind: (f < 0.5 ? ca : cb).kind,
    };
  } else if (a.cursor && f < 0.5) {
    out.cursor = cursorOf(a.cursor);
  } else if (b.cursor && f >= 0.5) {
    out.cursor = cursorOf(b.cursor);
  }
  return out;
}

type NumberField = "zoom" | "focusX" | "focusY" | "cameraScale" | "cameraFlip" | "faceX" | "faceY" | "loupe" | "loupeX" | "loupeY";
