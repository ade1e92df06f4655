// What the web view's canvas can do, found out at run time, and the ways around what it cannot.
// WebKitGTK filters a canvas only with its CanvasFilters feature on, and only a canvas that is in
// the document; SVG url() filters may not apply at all. A blur that cannot be filtered is made by
// shrinking and enlarging the picture, so a blur mask never shows what it hides; a grade that
// cannot be filtered is worked out pixel by pixel.

import type { CameraStyle } from "../../ipc/bindings";
import { gradeFilterId, gradeSvgValues, needsGradeSvg, type Ctx } from "./painters";
import { clamp, num, type Rect } from "./shapes";

const svgNs = "http://www.w3.org/2000/svg";
const probeFilterId = "pellix-filter-probe";

/** What a frame needs from its surroundings: filter support, scratch canvases, the grade filter. */
export interface Support {
  readonly filters: boolean;
  readonly urlFilters: boolean;
  canvas(slot: number, w: number, h: number): { canvas: HTMLCanvasElement; ctx: Ctx };
  /** A picture kept in a canvas of the document, painted again only when `key` changes. */
  cached(slot: number, key: string, w: number, h: number, paint: (ctx: Ctx) => void): HTMLCanvasElement;
  setGrade(camera: Partial<CameraStyle> | undefined): void;
}

/** A hidden home in the document for the canvases and SVG filters the compositor needs. */
export class CanvasSupport implements Support {
  readonly filters: boolean;
  readonly urlFilters: boolean;
  private readonly host: HTMLDivElement;
  private readonly scratch: HTMLCanvasElement[] = [];
  private readonly grade: { matrix: SVGFEColorMatrixElement; kernel: SVGFEConvolveMatrixElement };
  private gradeKey = "";
  private readonly keys = new Map<number, string>();

  constructor(doc: Document = document) {
    this.host = doc.createElement("div");
    this.host.setAttribute("aria-hidden", "true");
    this.host.dataset.previewSupport = "";
    Object.assign(this.host.style, { position: "fixed", left: "-10000px", top: "0", width: "0", height: "0", overflow: "hidden", pointerEvents: "none" });
    doc.body.appendChild(this.host);

    const svg = doc.createElementNS(svgNs, "svg");
    svg.setAttribute("width", "0");
    svg.setAttribute("height", "0");
    svg.style.position = "absolute";
    const defs = doc.createElementNS(svgNs, "defs");
    svg.appendChild(defs);
    const grade = doc.createElementNS(svgNs, "filter");
    grade.id = gradeFilterId;
    grade.setAttribute("color-interpolation-filters", "sRGB");
    const matrix = doc.createElementNS(svgNs, "feColorMatrix");
    matrix.setAttribute("type", "matrix");
    const kernel = doc.createElementNS(svgNs, "feConvolveMatrix");
    kernel.setAttribute("order", "3");
    kernel.setAttribute("edgeMode", "duplicate");
    kernel.setAttribute("preserveAlpha", "true");
    grade.append(matrix, kernel);
    // Turns every pixel pure red: drawing black through it shows whether url() filters apply.
    const probe = doc.createElementNS(svgNs, "filter");
    probe.id = probeFilterId;
    probe.setAttribute("color-interpolation-filters", "sRGB");
    const red = doc.createElementNS(svgNs, "feColorMatrix");
    red.setAttribute("type", "matrix");
    red.setAttribute("values", "0 0 0 0 1  0 0 0 0 0  0 0 0 0 0  0 0 0 1 0");
    probe.appendChild(red);
    defs.append(grade, probe);
    this.host.appendChild(svg);
    this.grade = { matrix, kernel };
    this.setGrade(undefined);

    this.filters = this.probeBlur();
    this.urlFilters = this.filters && this.probeUrl();
  }

  dispose(): void {
    this.host.remove();
  }

  /** A canvas of the document for the compositor's intermediate pictures, at least w × h. */
  canvas(slot: number, w: number, h: number): { canvas: HTMLCanvasElement; ctx: Ctx } {
    let canvas = this.scratch[slot];
    if (!canvas) {
      canvas = this.host.ownerDocument.createElement("canvas");
      this.host.appendChild(canvas);
      this.scratch[slot] = canvas;
    }
    const width = Math.max(1, Math.ceil(w));
    const height = Math.max(1, Math.ceil(h));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    // Where the canvas cannot filter, the camera's grade is worked out on this one's pixels.
    const ctx = canvas.getContext("2d", { willReadFrequently: slot === Slot.CameraGraded && !(this.filters && this.urlFilters) }) as Ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.filter = "none";
    ctx.clearRect(0, 0, width, height);
    return { canvas, ctx };
  }

  cached(slot: number, key: string, w: number, h: number, paint: (ctx: Ctx) => void): HTMLCanvasElement {
    const kept = this.scratch[slot];
    if (kept && this.keys.get(slot) === key)
      return kept;
    const { canvas, ctx } = this.canvas(slot, w, h);
    paint(ctx);
    this.keys.set(slot, key);
    return canvas;
  }

  /** Rebuilds the SVG part of the camera grade when the style changed. */
  setGrade(camera: Partial<CameraStyle> | undefined): void {
    const { matrix, kernel } = gradeSvgValues(camera);
    const key = `${matrix}|${kernel}`;
    if (key === this.gradeKey)
      return;
    this.gradeKey = key;
    this.grade.matrix.setAttribute("values", matrix);
    this.grade.kernel.setAttribute("kernelMatrix", kernel);
  }

  private probeBlur(): boolean {
    if (!("filter" in CanvasRenderingContext2D.prototype))
      return false;
    const { ctx } = this.canvas(Slot.Probe, 16, 1);
    ctx.filter = "blur(2px)";
    if (ctx.filter !== "blur(2px)")
      return false;
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(8, 0, 8, 1);
    ctx.filter = "none";
    // Blurred, the white spills left of its edge.
    return ctx.getImageData(6, 0, 1, 1).data[3] > 0;
  }

  private probeUrl(): boolean {
    const { ctx } = this.canvas(Slot.Probe, 2, 2);
    ctx.filter = `url(#${probeFilterId})`;
    ctx.fillStyle = "#000000";
    ctx.fillRect(0, 0, 2, 2);
    ctx.filter = "none";
    return ctx.getImageData(1, 1, 1, 1).data[0] > 200;
  }
}

/** The document's canvases the compositor works on, one for each use. */
export const enum Slot {
  Probe,
  Blur,
  BlurSmall,
  BlurSmaller,
  Layer,
  Base,
  LoupeRim,
  BubbleBacking,
  Cursor,
  CameraHalf,
  CameraQuarter,
  CameraGraded,
}

/**
 * How many canvas pixels one cell of the small copy a blur of `sigma` is worked on spans: a
 * Gaussian that wide hides whatever the smaller copy loses, and blurring a quarter as many cells
 * with a kernel a quarter as wide is what keeps a large blur within a frame's time.
 */
export function blurCell(sigma: number): number {
  let cell = 1;
  while (cell < 8 && sigma / (cell * 2) >= 4)
    cell *= 2;
  return cell;
}

/**
 * Paints `paint` (in the target's coordinates) into `target`, blurred by `sigma` pixels, within
 * `bounds`. With canvas filters the canvas blurs, on a copy shrunk by `blurCell(sigma)` for the
 * large blurs and enlarged again; without, the painting is halved until a cell is about 1.7
 * sigma wide and enlarged again with smoothing, which blurs about as much.
 */
export function paintBlurred(target: Ctx, support: Support, sigma: number, bounds: Rect, paint: (ctx: Ctx) => void): void {
  if (!(sigma > 0.3)) {
    paint(target);
    return;
  }
  const cell = support.filters ? blurCell(sigma) : 1;
  if (support.filters && cell === 1) {
    const before = target.filter;
    target.filter = `blur(${sigma}px)`;
    paint(target);
    target.filter = before;
    return;
  }
  const x = Math.floor(bounds.x);
  const y = Math.floor(bounds.y);
  const w = Math.ceil(bounds.x + bounds.w) - x;
  const h = Math.ceil(bounds.y + bounds.h) - y;
  if (!(w > 0) || !(h > 0))
    return;
  if (support.filters) {
    // Shrinking by the cell and enlarging again smooths by about a cell's width itself (a box,
    // then a triangle): the canvas's own blur makes up the rest.
    const sw = Math.ceil(w / cell) + 1;
    const sh = Math.ceil(h / cell) + 1;
    const small = support.canvas(Slot.BlurSmall, sw, sh);
    small.ctx.setTransform(1 / cell, 0, 0, 1 / cell, -x / cell, -y / cell);
    paint(small.ctx);
    const blurred = support.canvas(Slot.BlurSmaller, sw, sh);
    blurred.ctx.filter = `blur(${Math.sqrt(Math.max(0, sigma * sigma - (cell * cell) / 4)) / cell}px)`;
    blurred.ctx.drawImage(small.canvas, 0, 0);
    blurred.ctx.filter = "none";
    target.save();
    target.imageSmoothingEnabled = true;
    target.imageSmoothingQuality = "low";
    target.drawImage(blurred.canvas, 0, 0, sw, sh, x, y, sw * cell, sh * cell);
    target.restore();
    return;
  }
  const { canvas: full, ctx } = support.canvas(Slot.Blur, w, h);
  ctx.translate(-x, -y);
  paint(ctx);
  // Halving n times and enlarging again smooths about as much as a Gaussian of 0.6 · 2^n.
  const factor = clamp(sigma * 1.7, 2, 256);
  let source: HTMLCanvasElement = full;
  let sw = w;
  let sh = h;
  let slot = Slot.BlurSmall;
  // Each halving averages 2 × 2 cells: a box blur that doubles with every step. Two canvases take
  // turns, so a step never reads the canvas it writes.
  for (let scale = 1; scale === 1 || scale * 2 <= factor; scale *= 2) {
    const nw = Math.max(1, Math.round(sw / 2));
    const nh = Math.max(1, Math.round(sh / 2));
    const next = support.canvas(slot, nw, nh);
    next.ctx.imageSmoothingEnabled = true;
    next.ctx.imageSmoothingQuality = "high";
    next.ctx.drawImage(source, 0, 0, sw, sh, 0, 0, nw, nh);
    source = next.canvas;
    sw = nw;
    sh = nh;
    slot = slot === Slot.BlurSmall ? Slot.BlurSmaller : Slot.BlurSmall;
  }
  target.save();
  target.imageSmoothingEnabled = true;
  target.imageSmoothingQuality = "high";
  target.drawImage(source, 0, 0, sw, sh, x, y, w, h);
  target.restore();
}

/**
 * Draws `paint` (in the target's coordinates) within `bounds` through a canvas of the document
 * that is painted again only when `key` or the whole-pixel bounds change: for the shapes whose
 * soft shadows cost far more than copying them (the loupe's rim, the camera bubble's backing).
 * The copy lands on whole pixels, so it matches drawing straight onto the target.
 */
export function drawKept(target: Ctx, support: Support, slot: number, key: string, bounds: Rect, paint: (ctx: Ctx) => void): void {
  const x = Math.floor(bounds.x);
  const y = Math.floor(bounds.y);
  const w = Math.ceil(bounds.x + bounds.w) - x;
  const h = Math.ceil(bounds.y + bounds.h) - y;
  if (!(w > 0) || !(h > 0) || !Number.isFinite(w + h))
    return;
  const kept = support.cached(slot, `${key}|${x}|${y}|${w}|${h}`, w, h, (c) => {
    c.translate(-x, -y);
    paint(c);
  });
  target.drawImage(kept, 0, 0, w, h, x, y, w, h);
}

/**
 * The camera grade worked out pixel by pixel, for a web view whose canvas cannot apply it:
 * brightness, contrast and saturation as the CSS functions define them, then the warmth matrix
 * and the sharpening kernel of the SVG filter, on straight sRGB values.
 */
export function gradePixels(image: ImageData, camera: Partial<CameraStyle> | undefined): void {
  const b = 1 + num(camera?.brightness, 0) / 2;
  const k = 1 + num(camera?.contrast, 0) / 2;
  const s = 1 + num(camera?.saturation, 0);
  const w = needsGradeSvg(camera) ? num(camera?.warmth, 0) : 0;
  const a = needsGradeSvg(camera) ? num(camera?.sharpen, 0) * 0.5 : 0;
  const d = image.data;
  for (let i = 0; i < d.length; i += 4) {
    let r = (d[i] / 255) * b;
    let g = (d[i + 1] / 255) * b;
    let bl = (d[i + 2] / 255) * b;
    r = (r - 0.5) * k + 0.5;
    g = (g - 0.5) * k + 0.5;
    bl = (bl - 0.5) * k + 0.5;
    const nr = (0.213 + 0.787 * s) * r + (0.715 - 0.715 * s) * g + (0.072 - 0.072 * s) * bl;
    const ng = (0.213 - 0.213 * s) * r + (0.715 + 0.285 * s) * g + (0.072 - 0.072 * s) * bl;
    const nb = (0.213 - 0.213 * s) * r + (0.715 - 0.715 * s) * g + (0.072 + 0.928 * s) * bl;
    d[i] = clamp(nr * (1 + 0.1 * w), 0, 1) * 255;
    d[i + 1] = clamp(ng, 0, 1) * 255;
    d[i + 2] = clamp(nb * (1 - 0.1 * w), 0, 1) * 255;
  }
  if (!(a > 0))
    return;
  const copy = new Uint8ClampedArray(d);
  const { width, height } = image;
  const at = (x: number, y: number, c: number) => copy[(clamp(y, 0, height - 1) * width + clamp(x, 0, width - 1)) * 4 + c];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      for (let c = 0; c < 3; c++)
        d[i + c] = (1 + 4 * a) * at(x, y, c) - a * (at(x - 1, y, c) + at(x + 1, y, c) + at(x, y - 1, c) + at(x, y + 1, c));
    }
  }
}
