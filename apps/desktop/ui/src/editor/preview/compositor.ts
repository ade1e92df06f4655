// One frame of the styled video on a 2D canvas: background, the recording in its frame (padding,
// corners, shadow, phone, inset, crop), zoomed and panned as the motion sample says, with click
// ripples, blurred and highlighted areas, the loupe, the cursor, the camera and the keys badge.
// The geometry is the exporter's, so that what the preview shows is what the export writes.

import type { FrameSample, Mask, Style } from "../../ipc/bindings";
import { gradePixels, paintBlurred, Slot, type Support } from "./canvasSupport";
import {
  bubbleGeometry,
  cursorExtent,
  drawCameraBubble,
  drawCameraPanel,
  drawCursor,
  drawKeysBadge,
  drawPhoneBody,
  drawPhoneIsland,
  gradeFilter,
  phoneGeometry,
  type CameraPicture,
  type Ctx,
  type Picture,
  type SpriteMap,
} from "./painters";
import { clamp, inset, isEmpty, num, outlinePath, roundedRectPath, squirclePath, type Rect } from "./shapes";

export const maxCanvasWidth = 1920;

/** The canvas and where the recording goes in it, in canvas pixels. */
export type Layout = { width: number; height: number; x: number; y: number; w: number; h: number; radius: number; pad: number };

const ratios: Record<string, number> = { wide: 16 / 9, vertical: 9 / 16, square: 1, classic: 4 / 3 };

/** The layout for content of e × t source pixels (the crop of the picture). */
export function layoutFor(e: number, t: number, style: Partial<Style> | undefined, maxWidth = maxCanvasWidth): Layout {
  const p = clamp(num(style?.padding, 0), 0, 0.3);
  const r = num(style?.cornerRadius, 0);
  const q = ratios[style?.aspect ?? "auto"];
  let out: Omit<Layout, "radius">;
  if (q === undefined) {
    const n = (e * p) / Math.max(0.4, 1 - 2 * p);
    const s = Math.min(1, maxWidth / (e + 2 * n));
    const w = e * s;
    const h = t * s;
    const pad = n * s;
    out = { width: w + 2 * pad, height: h + 2 * pad, x: pad, y: pad, w, h, pad };
  } else {
    const width = Math.min(maxWidth, Math.max(e, t * q));
    const height = width / q;
    const pad = width * p;
    const u = Math.min((width - 2 * pad) / e, (height - 2 * pad) / t);
    const w = e * u;
    const h = t * u;
    out = { width, height, x: (width - w) / 2, y: (height - h) / 2, w, h, pad };
  }
  return { ...out, radius: Math.max(0, r * out.w) };
}

/** The style's crop held within the picture: sizes 0.1 to 1, positions keeping it inside. */
export function clampedCrop(style: Partial<Style> | undefined): Rect {
  const c = style?.crop;
  const size = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? clamp(v, 0.1, 1) : 1);
  const w = size(c?.w);
  const h = size(c?.h);
  const position = (v: unknown, extent: number) => (typeof v === "number" && Number.isFinite(v) ? clamp(v, 0, 1 - extent) : 0);
  return { x: position(c?.x, w), y: position(c?.y, h), w, h };
}

/** The part of the source shown, in source pixels, and the canvas pixels per source pixel. */
export type View = { left: number; top: number; width: number; height: number; scale: number };

export function viewOf(W: number, H: number, style: Partial<Style> | undefined, zoom: number, focusX: number, focusY: number, content: Rect): View {
  const c = clampedCrop(style);
  const z = Number.isFinite(zoom) && zoom >= 1 ? zoom : 1;
  const fx = num(focusX, 0.5);
  const fy = num(focusY, 0.5);
  const cropW = W * c.w;
  const cropH = H * c.h;
  const width = cropW / z;
  const height = cropH / z;
  const left = Math.min(W * c.x + cropW - width, Math.max(W * c.x, W * fx - width / 2));
  const top = Math.min(H * c.y + cropH - height, Math.max(H * c.y, H * fy - height / 2));
  return { left, top, width, height, scale: content.w / width };
}

/** Source fractions to canvas points for one frame's view. */
export class Mapping {
  constructor(readonly content: Rect, readonly view: View, readonly W: number, readonly H: number) {}
  x(u: number): number {
    return this.content.x + ((u * this.W - this.view.left) / this.view.width) * this.content.w;
  }
  y(v: number): number {
    return this.content.y + ((v * this.H - this.view.top) / this.view.height) * this.content.h;
  }
  get k(): number {
    return this.view.scale;
  }
}

/** A mask fades in over the 200 ms before its start and out over the 200 ms after its end. */
export function maskOpacity(mask: Pick<Mask, "startMs" | "endMs">, t: number): number {
  const s = num(mask.startMs, NaN);
  const e = num(mask.endMs, NaN);
  if (!(e > s))
    return 0;
  return clamp(Math.min((t - s + 200) / 200, (e + 200 - t) / 200), 0, 1);
}

/** How far the loupe has opened: 0 for a magnification of 1, full from 1.4. */
export function loupeAppearance(loupe: number): number {
  return clamp((num(loupe, 1) - 1) / 0.4, 0, 1);
}

/** The mask's rectangle on the canvas, within the content; none when nothing of it is there. */
export function maskArea(mapping: Mapping, rect: Mask["rect"]): Rect | null {
  if (![rect?.x, rect?.y, rect?.w, rect?.h].every(Number.isFinite))
    return null;
  const c = mapping.content;
  const left = Math.max(mapping.x(rect.x), c.x);
  const right = Math.min(mapping.x(rect.x + rect.w), c.x + c.w);
  const top = Math.max(mapping.y(rect.y), c.y);
  const bottom = Math.min(mapping.y(rect.y + rect.h), c.y + c.h);
  const area = { x: left, y: top, w: right - left, h: bottom - top };
  return isEmpty(area) ? null : area;
}

/** The cursor's copies from the farthest to the nearest: five along a fast movement, else one. */
export function cursorCopies(p: { x: number; y: number }, q: { x: number; y: number }, c: number, opacity: number): Array<{ x: number; y: number; opacity: number }> {
  if (!(Math.hypot(q.x - p.x, q.y - p.y) > 6 * c))
    return [{ x: p.x, y: p.y, opacity }];
  const copies = [];
  for (let j = 4; j >= 0; j--)
    copies.push({ x: p.x + ((q.x - p.x) * j) / 5, y: p.y + ((q.y - p.y) * j) / 5, opacity: opacity * (j === 0 ? 1 : 0.35 * (1 - j / 5)) });
  return copies;
}

export type Arrangement = "screen" | "overlay" | "split" | "camera";

export function arrangementOf(style: Partial<Style> | undefined, cameraShown: boolean): Arrangement {
  if (!cameraShown || !style?.camera?.visible)
    return "screen";
  const layout = style.camera.layout ?? "overlay";
  return layout === "overlay" || layout === "split" || layout === "camera" ? layout : "screen";
}

/** The screen beside a 3:4 camera panel, both centred in the content rectangle. */
export function splitRects(content: Rect): { screen: Rect; camera: Rect } {
  const gap = 0.02 * content.w;
  const a = content.w / content.h;
  const hh = Math.min(content.h, (content.w - gap) / (a + 0.75));
  const screenW = hh * a;
  const cameraW = 0.75 * hh;
  const left = content.x + (content.w - screenW - gap - cameraW) / 2;
  const top = content.y + (content.h - hh) / 2;
  return { screen: { x: left, y: top, w: screenW, h: hh }, camera: { x: left + screenW + gap, y: top, w: cameraW, h: hh } };
}

/** The video pictures of one frame, each with its size (0 until it is known). */
export type Source = { image: Picture; width: number; height: number };

export type FrameInput = {
  screen: Source | null;
  camera: Source | null;
  style: Style;
  sample: FrameSample;
  previous: FrameSample;
  sprites: SpriteMap;
  masks: Mask[];
  /** A loaded background picture for `style.background.path`, or null while it loads or failed. */
  background: Picture | null;
};

function shadowStyle(ctx: Ctx, color: string, blur: number, dx: number, dy: number): void {
  ctx.shadowColor = color;
  ctx.shadowBlur = Math.max(0, blur);
  ctx.shadowOffsetX = dx;
  ctx.shadowOffsetY = dy;
}

function drawBackground(ctx: Ctx, layout: Layout, style: Style, picture: Picture | null, support: Support): void {
  const { width, height } = layout;
  const bg = style.background ?? { type: "none" };
  ctx.save();
  if (bg.type === "image") {
    const size = picture ? pictureSize(picture) : null;
    if (!picture || !size) {
      ctx.fillStyle = "#111";
      ctx.fillRect(0, 0, width, height);
    } else {
      const blur = num(bg.blur, 0);
      const sigma = blur > 0 ? blur * Math.min(width, height) * 0.03 : 0;
      ctx.fillStyle = "#111";
      ctx.fillRect(0, 0, width, height);
      if (!(sigma > 0)) {
        coverWithEdges(ctx, picture, size, width, height, 0);
      } else {
        // The picture and its stretched edges in one canvas first: a filter blurs each drawing
        // on its own, and separate edge strips would fade into each other's seams.
        const m = Math.ceil(3 * sigma);
        const layer = support.canvas(Slot.Layer, width + 2 * m, height + 2 * m);
        layer.ctx.translate(m, m);
        coverWithEdges(layer.ctx, picture, size, width, height, m);
        paintBlurred(ctx, support, sigma, { x: 0, y: 0, w: width, h: height }, (d) => d.drawImage(layer.canvas, -m, -m));
      }
    }
  } else if (bg.type === "solid") {
    ctx.fillStyle = bg.color;
    ctx.fillRect(0, 0, width, height);
  } else if (bg.type === "gradient") {
    const theta = ((num(bg.angle, 135) - 90) * Math.PI) / 180;
    const cos = Math.cos(theta);
    const sin = Math.sin(theta);
    const length = Math.abs(width * cos) + Math.abs(height * sin);
    const cx = width / 2;
    const cy = height / 2;
    const g = ctx.createLinearGradient(cx - (cos * length) / 2, cy - (sin * length) / 2, cx + (cos * length) / 2, cy + (sin * length) / 2);
    g.addColorStop(0, bg.from);
    g.addColorStop(1, bg.to);
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, width, height);
  } else {
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, width, height);
  }
  ctx.restore();
}

// The picture scaled to cover the canvas and centred; with a margin, the canvas's edge rows and
// columns of it are stretched out beyond the canvas, so that a blur sees the picture's edge go on
// rather than fade into nothing.
function coverWithEdges(ctx: Ctx, picture: Picture, size: { w: number; h: number }, width: number, height: number, margin: number): void {
  const s = Math.max(width / size.w, height / size.h);
  const x = (width - size.w * s) / 2;
  const y = (height - size.h * s) / 2;
  ctx.drawImage(picture, x, y, size.w * s, size.h * s);
  if (!(margin > 0))
    return;
  const left = clamp(Math.floor(-x / s), 0, size.w - 1);
  const top = clamp(Math.floor(-y / s), 0, size.h - 1);
  const right = clamp(Math.ceil((width - x) / s) - 1, 0, size.w - 1);
  const bottom = clamp(Math.ceil((height - y) / s) - 1, 0, size.h - 1);
  const sw = right - left + 1;
  const sh = bottom - top + 1;
  ctx.drawImage(picture, left, top, 1, sh, -margin, 0, margin, height);
  ctx.drawImage(picture, right, top, 1, sh, width, 0, margin, height);
  ctx.drawImage(picture, left, top, sw, 1, 0, -margin, width, margin);
  ctx.drawImage(picture, left, bottom, sw, 1, 0, height, width, margin);
}

function pictureSize(p: Picture): { w: number; h: number } | null {
  const any = p as { naturalWidth?: number; naturalHeight?: number; videoWidth?: number; videoHeight?: number; width?: number | SVGAnimatedLength; height?: number | SVGAnimatedLength };
  const w = any.naturalWidth ?? any.videoWidth ?? (typeof any.width === "number" ? any.width : 0);
  const h = any.naturalHeight ?? any.videoHeight ?? (typeof any.height === "number" ? any.height : 0);
  return w > 0 && h > 0 ? { w, h } : null;
}

// The shadow alone: the shape is filled far off the canvas and only its shadow is carried back.
function drawShadows(ctx: Ctx, style: Style, layout: Layout, arrangement: Arrangement, content: Rect, radius: number, camera: Rect | null): void {
  const shadow = num(style.shadow, 0);
  if (!(shadow > 0) || !(layout.pad > 0))
    return;
  const theta = (num(style.shadowAngle, 90) * Math.PI) / 180;
  const distance = content.w * 0.03 * num(style.shadowDistance, 0.25);
  const blur = content.w * 0.12 * num(style.shadowSoftness, 0.2);
  const away = layout.width + layout.height + 4 * blur + 100;
  const shapes: Array<{ rect: Rect; squircle: boolean }> = [];
  if (arrangement !== "camera")
    shapes.push({ rect: content, squircle: !!style.deviceFrame });
  if (camera)
    shapes.push({ rect: camera, squircle: false });
  ctx.save();
  shadowStyle(ctx, `rgba(0,0,0,${0.55 * Math.min(shadow, 1)})`, blur, Math.cos(theta) * distance + away, Math.sin(theta) * distance);
  ctx.fillStyle = "#000";
  for (const shape of shapes) {
    const moved = { ...shape.rect, x: shape.rect.x - away };
    ctx.beginPath();
    if (shape.squircle)
      squirclePath(ctx, moved, 0.165 * Math.min(moved.w, moved.h));
    else
      roundedRectPath(ctx, moved, Math.min(Math.min(moved.w, moved.h) / 2, radius));
    ctx.fill();
  }
  ctx.restore();
}

/**
 * Smoothing for a picture drawn `scale` times its size. The canvas's "high" quality costs about
 * three times the bilinear one and looks the same from half size up; it is kept for pictures
 * shrunk further, which bilinear sampling would alias.
 */
export function smoothingFor(scale: number): ImageSmoothingQuality {
  return scale < 0.5 ? "high" : "low";
}

/** Draws the screen's view (grown by `margin` canvas pixels where the picture reaches) into its place. */
function drawView(ctx: Ctx, screen: Source, view: View, content: Rect, margin = 0): void {
  ctx.imageSmoothingQuality = smoothingFor(view.scale);
  const grow = margin / view.scale;
  const left = Math.max(0, view.left - grow);
  const top = Math.max(0, view.top - grow);
  const right = Math.min(screen.width, view.left + view.width + grow);
  const bottom = Math.min(screen.height, view.top + view.height + grow);
  ctx.drawImage(
    screen.image,
    left, top, right - left, bottom - top,
    content.x + (left - view.left) * view.scale, content.y + (top - view.top) * view.scale,
    (right - left) * view.scale, (bottom - top) * view.scale,
  );
}

function drawRipples(ctx: Ctx, sample: FrameSample, mapping: Mapping): void {
  const k = mapping.k;
  ctx.save();
  ctx.strokeStyle = "#ffffff";
  for (const ripple of sample.ripples ?? []) {
    if (![ripple.x, ripple.y, ripple.progress].every(Number.isFinite))
      continue;
    const p = clamp(ripple.progress, 0, 1);
    ctx.globalAlpha = 0.8 * (1 - p);
    ctx.lineWidth = 6 * k * (1 - 0.6 * p);
    ctx.beginPath();
    ctx.arc(mapping.x(ripple.x), mapping.y(ripple.y), (6 + 26 * p) * 2 * k, 0, 2 * Math.PI);
    ctx.stroke();
  }
  ctx.restore();
}

function drawMasks(ctx: Ctx, input: FrameInput, mapping: Mapping, support: Support): void {
  const screen = input.screen;
  if (!screen)
    return;
  const t = input.sample.t;
  for (const mask of input.masks) {
    const opacity = maskOpacity(mask, t);
    if (!(opacity > 0))
      continue;
    const area = maskArea(mapping, mask.rect);
    if (!area)
      continue;
    const radius = 0.08 * Math.min(area.w, area.h);
    ctx.save();
    ctx.globalAlpha = opacity;
    if (mask.kind === "blur") {
      const sigma = mapping.content.w * 0.025;
      ctx.beginPath();
      roundedRectPath(ctx, area, radius);
      ctx.clip();
      const reach = inset(area, -3 * sigma);
      paintBlurred(ctx, support, sigma, reach, (c) => drawView(c, screen, mapping.view, mapping.content, 3 * sigma));
    } else {
      ctx.beginPath();
      const c = mapping.content;
      ctx.rect(c.x, c.y, c.w, c.h);
      roundedRectPath(ctx, area, radius);
      ctx.fillStyle = "rgba(0,0,0,0.55)";
      ctx.fill("evenodd");
    }
    ctx.restore();
  }
}

// The loupe magnifies the picture as it is seen: the blur masks stay blurred inside it, and it
// never shows what the crop leaves out.
function drawLoupe(ctx: Ctx, input: FrameInput, mapping: Mapping, support: Support): void {
  const screen = input.screen;
  const sample = input.sample;
  const a = loupeAppearance(sample.loupe);
  if (!screen || !(a > 0.01) || !Number.isFinite(sample.loupeX) || !Number.isFinite(sample.loupeY))
    return;
  const L = num(sample.loupe, 1);
  const content = mapping.content;
  const R = Math.min(content.w, content.h) * 0.2 * a;
  const ring = Math.max(2, R * 0.04);
  const cx = mapping.x(sample.loupeX);
  const cy = mapping.y(sample.loupeY);
  const lensScale = mapping.k * L;
  const px = sample.loupeX * mapping.W;
  const py = sample.loupeY * mapping.H;
  const crop = clampedCrop(input.style);
  const cropRect = { x: crop.x * mapping.W, y: crop.y * mapping.H, w: crop.w * mapping.W, h: crop.h * mapping.H };
  const toLens = (r: Rect): Rect => ({ x: cx + (r.x - px) * lensScale, y: cy + (r.y - py) * lensScale, w: r.w * lensScale, h: r.h * lensScale });
  const lensView: View = { left: px - R / lensScale, top: py - R / lensScale, width: (2 * R) / lensScale, height: (2 * R) / lensScale, scale: lensScale };

  // The lens's picture, read only within the crop.
  const paintLens = (c: Ctx, margin: number) => {
    const grow = margin / lensScale;
    const left = Math.max(cropRect.x, lensView.left - grow);
    const top = Math.max(cropRect.y, lensView.top - grow);
    const right = Math.min(cropRect.x + cropRect.w, lensView.left + lensView.width + grow);
    const bottom = Math.min(cropRect.y + cropRect.h, lensView.top + lensView.height + grow);
    if (!(right > left) || !(bottom > top))
      return;
    const into = toLens({ x: left, y: top, w: right - left, h: bottom - top });
    c.drawImage(screen.image, left, top, right - left, bottom - top, into.x, into.y, into.w, into.h);
  };

  ctx.save();
  ctx.beginPath();
  ctx.arc(cx, cy, R + ring, 0, 2 * Math.PI);
  shadowStyle(ctx, "rgba(0,0,0,0.35)", R * 0.16, 0, R * 0.04);
  ctx.fillStyle = "#ffffff";
  ctx.fill();
  shadowStyle(ctx, "rgba(0,0,0,0)", 0, 0, 0);
  ctx.beginPath();
  ctx.arc(cx, cy, R, 0, 2 * Math.PI);
  ctx.clip();
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = smoothingFor(lensScale);
  paintLens(ctx, 0);
  const sigma = 0.025 * content.w * L;
  const square = { x: cx - R, y: cy - R, w: 2 * R, h: 2 * R };
  for (const mask of input.masks) {
    if (mask.kind !== "blur")
      continue;
    const opacity = maskOpacity(mask, sample.t);
    const r = mask.rect;
    if (!(opacity > 0) || ![r?.x, r?.y, r?.w, r?.h].every(Number.isFinite))
      continue;
    const left = Math.max(r.x * mapping.W, cropRect.x);
    const top = Math.max(r.y * mapping.H, cropRect.y);
    const right = Math.min((r.x + r.w) * mapping.W, cropRect.x + cropRect.w);
    const bottom = Math.min((r.y + r.h) * mapping.H, cropRect.y + cropRect.h);
    const area = toLens({ x: left, y: top, w: right - left, h: bottom - top });
    if (isEmpty(area) || !(area.x < square.x + square.w && square.x < area.x + area.w && area.y < square.y + square.h && square.y < area.y + area.h))
      continue;
    ctx.save();
    ctx.globalAlpha = opacity;
    ctx.beginPath();
    roundedRectPath(ctx, area, 0.08 * Math.min(area.w, area.h));
    ctx.clip();
    paintBlurred(ctx, support, sigma, inset(square, -3 * sigma), (c) => paintLens(c, 3 * sigma));
    ctx.restore();
  }
  ctx.restore();
}

function drawPointer(ctx: Ctx, input: FrameInput, mapping: Mapping, layout: Layout): void {
  const cursor = input.sample.cursor;
  const style = input.style.cursor;
  if (!cursor || !style?.visible || ![cursor.x, cursor.y].every(Number.isFinite))
    return;
  const look = style.look ?? "macos";
  // Two source pixels a point, as the export draws the cursor.
  let c = 2 * mapping.k * num(style.size, 1) * num(cursor.scale, 1);
  if (!(c > 0) || !Number.isFinite(c))
    return;
  const extent = cursorExtent(look, input.sprites, cursor.kind);
  c = Math.min(c, Math.min(layout.width, layout.height) / extent);
  const p = { x: mapping.x(cursor.x), y: mapping.y(cursor.y) };
  const before = input.previous.cursor;
  const q = style.motionBlur !== false && before && Number.isFinite(before.x) && Number.isFinite(before.y) ? { x: mapping.x(before.x), y: mapping.y(before.y) } : p;
  for (const copy of cursorCopies(p, q, c, clamp(num(cursor.opacity, 1), 0, 1)))
    drawCursor(ctx, look, copy.x, copy.y, c, copy.opacity, cursor.kind, input.sprites);
}

/** The camera picture through the grade: the canvas filter where it works, else pixel by pixel. */
export function cameraPicture(source: Source, camera: Style["camera"] | undefined, support: Support): CameraPicture {
  const filter = gradeFilter(camera);
  return {
    width: source.width,
    height: source.height,
    draw(ctx, crop, into, mirror) {
      ctx.save();
      if (mirror) {
        ctx.translate(2 * into.x + into.w, 0);
        ctx.scale(-1, 1);
      }
      const byPixels = filter !== "none" && (!support.filters || (filter.includes("url(") && !support.urlFilters));
      ctx.imageSmoothingQuality = smoothingFor(into.w / crop.w);
      if (!byPixels) {
        // Even "none" sends the drawing through the filter path in some engines: set only when needed.
        if (filter !== "none")
          ctx.filter = filter;
        ctx.drawImage(source.image, crop.x, crop.y, crop.w, crop.h, into.x, into.y, into.w, into.h);
      } else {
        const w = Math.max(1, Math.round(into.w));
        const h = Math.max(1, Math.round(into.h));
        const { canvas, ctx: scratch } = support.canvas(Slot.Pixels, w, h);
        scratch.drawImage(source.image, crop.x, crop.y, crop.w, crop.h, 0, 0, w, h);
        const image = scratch.getImageData(0, 0, w, h);
        gradePixels(image, camera);
        scratch.putImageData(image, 0, 0);
        ctx.drawImage(canvas, 0, 0, w, h, into.x, into.y, into.w, into.h);
      }
      ctx.restore();
    },
  };
}

/** The content's place after the split, the phone and the inset have narrowed it, step by step. */
export function frameGeometry(layout: Layout, style: Partial<Style>, arrangement: Arrangement) {
  let content: Rect = { x: layout.x, y: layout.y, w: layout.w, h: layout.h };
  let radius = layout.radius;
  let panel: Rect | null = null;
  if (arrangement === "split") {
    const split = splitRects(content);
    content = split.screen;
    panel = split.camera;
  } else if (arrangement === "camera") {
    panel = content;
  }
  const beforePhone = content;
  const phone = style.deviceFrame && !isEmpty(content) ? phoneGeometry(content) : null;
  if (phone) {
    content = phone.screen;
    radius = Math.max(0, phone.screenRadius);
  }
  const m = clamp(num(style.inset, 0), 0, 0.2);
  let matte: { rect: Rect; radius: number } | null = null;
  if (m > 0) {
    matte = { rect: content, radius };
    radius = Math.max(0, radius - content.w * m * 0.5);
    content = { x: content.x + content.w * m, y: content.y + content.h * m, w: content.w * (1 - 2 * m), h: content.h * (1 - 2 * m) };
  }
  return { content, radius, panel, phone, squircle: !!phone, beforePhone, matte };
}

/** Draws one whole frame. Never throws for odd documents: missing values take their defaults. */
export function drawFrame(ctx: Ctx, layout: Layout, input: FrameInput, support: Support): void {
  const { style, sample } = input;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = "source-over";
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  const cameraShown = !!input.camera && input.camera.width > 0 && input.camera.height > 0;
  const arrangement = arrangementOf(style, cameraShown);
  const frame = frameGeometry(layout, style, arrangement);
  const { content, radius, panel, phone, squircle } = frame;

  // Everything under the screen stays the same from frame to frame: drawn once and kept.
  const width = Math.ceil(layout.width);
  const height = Math.ceil(layout.height);
  const key = JSON.stringify([layout, arrangement, style.background, style.shadow, style.shadowAngle, style.shadowDistance, style.shadowSoftness,
    style.deviceFrame, style.inset, style.insetColor, input.background ? "picture" : "none"]);
  const base = support.cached(Slot.Base, key, width, height, (c) => {
    drawBackground(c, layout, style, input.background, support);
    drawShadows(c, style, layout, arrangement, frame.beforePhone, layout.radius, panel);
    if (phone)
      drawPhoneBody(c, phone);
    if (frame.matte) {
      c.save();
      c.beginPath();
      outlinePath(c, frame.matte.rect, frame.matte.radius, squircle);
      c.fillStyle = style.insetColor || "#ffffff";
      c.fill();
      c.restore();
    }
  });
  ctx.drawImage(base, 0, 0, width, height, 0, 0, width, height);

  const screen = input.screen && input.screen.width > 0 && input.screen.height > 0 ? input.screen : null;
  if (!isEmpty(content)) {
    ctx.save();
    ctx.beginPath();
    outlinePath(ctx, content, radius, squircle);
    ctx.clip();
    const view = viewOf(screen?.width ?? 1, screen?.height ?? 1, style, num(sample.zoom, 1), sample.focusX, sample.focusY, content);
    const mapping = new Mapping(content, view, screen?.width ?? 1, screen?.height ?? 1);
    if (screen && arrangement !== "camera")
      drawView(ctx, screen, view, content);
    if (style.cursor?.clickEffect)
      drawRipples(ctx, sample, mapping);
    if (screen && arrangement !== "camera") {
      drawMasks(ctx, { ...input, screen }, mapping, support);
      drawLoupe(ctx, { ...input, screen }, mapping, support);
    }
    drawPointer(ctx, input, mapping, layout);
    ctx.restore();
  }
  if (phone)
    drawPhoneIsland(ctx, phone);

  if (cameraShown && input.camera) {
    const camera = style.camera;
    support.setGrade(camera);
    const picture = cameraPicture(input.camera, camera, support);
    const fx = num(sample.faceX, 0.5);
    const fy = num(sample.faceY, 0.5);
    if (panel && (arrangement === "split" || arrangement === "camera"))
      drawCameraPanel(ctx, picture, panel, radius, fx, fy, !!camera.mirror);
    else if (arrangement === "overlay") {
      const bubble = bubbleGeometry(layout.width, layout.height, layout.pad, camera, num(sample.cameraScale, 1), num(sample.cameraFlip, 0));
      if (bubble)
        drawCameraBubble(ctx, picture, bubble, fx, fy, !!camera.mirror, !!camera.removeBackground);
    }
  }

  if (sample.keys && style.keys?.visible && typeof sample.keys.text === "string")
    drawKeysBadge(ctx, { x: layout.x, y: layout.y, w: layout.w, h: layout.h }, layout.width, layout.height, style.keys, sample.keys.text, clamp(num(sample.keys.opacity, 1), 0, 1));
  ctx.restore();
}

