// The drawing routines for the single elements of a preview frame: the cursor in its three looks,
// the camera as a panel or a bubble with its colour grade, the keys badge, the captions, and the
// phone frame. Each saves the canvas state and restores it, so none leaks opacity, shadow, filter
// or transform into the next. The numbers are those the exporter draws with.

import type { CameraStyle, CaptionStyle, CursorSprite, KeysStyle } from "../../ipc/bindings";
import { clamp, inset, isEmpty, num, roundedRectPath, squirclePath, type Rect } from "./shapes";

// The export sets its text in Inter; the preview asks for it first so that the two measure alike.
export const fontFamily = `Inter, -apple-system, "SF Pro Display", system-ui, sans-serif`;

export type Ctx = CanvasRenderingContext2D;
export type Picture = CanvasImageSource;

/** A decoded cursor sprite and its metrics, by cursor kind. */
export type SpriteMap = ReadonlyMap<string, { image: Picture; sprite: CursorSprite }>;

// ---------------------------------------------------------------------------------------------
// Cursor

function cursorShadow(ctx: Ctx, c: number): void {
  ctx.shadowColor = "rgba(0,0,0,0.3)";
  ctx.shadowBlur = 2 * c;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0.6 * c;
}

function noShadow(ctx: Ctx): void {
  ctx.shadowColor = "rgba(0,0,0,0)";
  ctx.shadowBlur = 0;
  ctx.shadowOffsetY = 0;
}

const arrowPoints: ReadonlyArray<readonly [number, number]> = [
  [0, 0], [0, 0.86], [0.22, 0.67], [0.37, 1], [0.5, 0.94], [0.36, 0.62], [0.63, 0.62],
];

/** The sprite for `kind`, else the arrow's, else none (the built-in arrow is drawn). */
export function spriteFor(sprites: SpriteMap, kind: string | undefined) {
  return (kind !== undefined ? sprites.get(kind) : undefined) ?? sprites.get("arrow");
}

/** The cursor's size across in sprite units: what the exporter bounds its scale by. */
export function cursorExtent(look: string, sprites: SpriteMap, kind: string | undefined): number {
  if (look === "dot")
    return 2 * 6.5;
  if (look === "outline")
    return 2 * 11.75;
  const found = spriteFor(sprites, kind);
  if (!found)
    return 22;
  return Math.max(num(found.sprite.width, 16), num(found.sprite.height, 16));
}

/** Where a cursor drawn with its hot spot at (0, 0) reaches, its strokes and shadow included. */
export function cursorBounds(look: string, c: number, kind: string | undefined, sprites: SpriteMap): Rect {
  let shape: Rect;
  if (look === "dot") {
    shape = { x: -6.5 * c, y: -6.5 * c, w: 13 * c, h: 13 * c };
  } else if (look === "outline") {
    shape = { x: -11.75 * c, y: -11.75 * c, w: 23.5 * c, h: 23.5 * c };
  } else {
    const found = spriteFor(sprites, kind);
    if (found) {
      const s = found.sprite;
      shape = { x: -num(s.hotX, 0) * c, y: -num(s.hotY, 0) * c, w: num(s.width, 16) * c, h: num(s.height, 16) * c };
    } else {
      const stroke = 0.035 * 22 * c;
      shape = { x: -stroke, y: -stroke, w: 0.63 * 22 * c + 2 * stroke, h: 22 * c + 2 * stroke };
    }
  }
  // The shadow's blur of 2c is a Gaussian of c: three of those, and its offset, below.
  const reach = 3 * c + 2;
  return { x: shape.x - reach, y: shape.y - reach, w: shape.w + 2 * reach, h: shape.h + 2 * reach + 0.6 * c };
}

export function drawCursor(ctx: Ctx, look: string, x: number, y: number, c: number, opacity: number, kind: string | undefined, sprites: SpriteMap): void {
  if (!(c > 0) || !(opacity > 0))
    return;
  ctx.save();
  ctx.globalAlpha = Math.min(opacity, 1);
  cursorShadow(ctx, c);
  if (look === "dot") {
    ctx.beginPath();
    ctx.arc(x, y, 6.5 * c, 0, 2 * Math.PI);
    ctx.fillStyle = "#ffffff";
    ctx.fill();
    noShadow(ctx);
    ctx.beginPath();
    ctx.arc(x, y, 5 * c, 0, 2 * Math.PI);
    ctx.fillStyle = "#121214";
    ctx.fill();
  } else if (look === "outline") {
    ctx.beginPath();
    ctx.arc(x, y, 10 * c, 0, 2 * Math.PI);
    ctx.fillStyle = "rgba(0,0,0,0.12)";
    ctx.fill();
    noShadow(ctx);
    ctx.lineWidth = 3.5 * c;
    ctx.strokeStyle = "#ffffff";
    ctx.stroke();
    ctx.lineWidth = 2 * c;
    ctx.strokeStyle = "#121214";
    ctx.stroke();
  } else {
    const found = spriteFor(sprites, kind);
    if (found) {
      const s = found.sprite;
      ctx.drawImage(found.image, x - num(s.hotX, 0) * c, y - num(s.hotY, 0) * c, num(s.width, 16) * c, num(s.height, 16) * c);
    } else {
      const unit = 22 * c;
      ctx.beginPath();
      arrowPoints.forEach(([px, py], i) => (i === 0 ? ctx.moveTo(x + px * unit, y + py * unit) : ctx.lineTo(x + px * unit, y + py * unit)));
      ctx.closePath();
      ctx.fillStyle = "#000000";
      ctx.fill();
      noShadow(ctx);
      ctx.lineWidth = 0.07 * unit;
      ctx.strokeStyle = "#ffffff";
      ctx.stroke();
    }
  }
  ctx.restore();
}

// ---------------------------------------------------------------------------------------------
// Camera

export const gradeFilterId = "pellix-camera-grade";

/** The canvas filter text of the camera's colour grade ("none" when it leaves the picture as shot). */
export function gradeFilter(camera: Partial<CameraStyle> | undefined): string {
  const b = num(camera?.brightness, 0);
  const k = num(camera?.contrast, 0);
  const s = num(camera?.saturation, 0);
  const parts: string[] = [];
  if (b !== 0)
    parts.push(`brightness(${1 + b / 2})`);
  if (k !== 0)
    parts.push(`contrast(${1 + k / 2})`);
  if (s !== 0)
    parts.push(`saturate(${1 + s})`);
  if (needsGradeSvg(camera))
    parts.push(`url(#${gradeFilterId})`);
  return parts.length === 0 ? "none" : parts.join(" ");
}

export function needsGradeSvg(camera: Partial<CameraStyle> | undefined): boolean {
  return num(camera?.warmth, 0) !== 0 || num(camera?.sharpen, 0) > 0;
}

/** The colour matrix rows and the sharpening kernel of the SVG part of the grade. */
export function gradeSvgValues(camera: Partial<CameraStyle> | undefined): { matrix: string; kernel: string } {
  const w = num(camera?.warmth, 0);
  const a = num(camera?.sharpen, 0) * 0.5;
  const matrix = [1 + 0.1 * w, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1 - 0.1 * w, 0, 0, 0, 0, 0, 1, 0].join(" ");
  const kernel = [0, -a, 0, -a, 1 + 4 * a, -a, 0, -a, 0].join(" ");
  return { matrix, kernel };
}

/** Where the camera bubble sits and its corner radius, or none when it has no size. */
export function bubbleGeometry(width: number, height: number, pad: number, camera: Partial<CameraStyle> | undefined, z: number, flip: number): { rect: Rect; radius: number } | null {
  const side = Math.min(width, height);
  const size = num(camera?.size, 0.22) * side * num(z, 1);
  if (!(size > 0) || !Number.isFinite(size))
    return null;
  const margin = Math.max(Number.isFinite(pad) ? pad * 0.5 : 0, side * 0.03);
  const position = camera?.position ?? "bottomRight";
  const left = position === "topLeft" || position === "bottomLeft";
  const top = position === "topLeft" || position === "topRight";
  const nearLeft = margin;
  const nearRight = width - margin - size;
  const home = left ? nearLeft : nearRight;
  const mirrored = left ? nearRight : nearLeft;
  const f = clamp(num(flip, 0), 0, 1);
  const x = home + (mirrored - home) * f;
  const y = top ? margin : height - margin - size;
  const shape = camera?.shape;
  const radius = shape === "circle" ? size / 2 : shape === "rounded" ? size * 0.22 : size * 0.04;
  // Its corner on whole canvas pixels, as the export places it (its shapes are drawn once per size).
  return { rect: { x: Math.round(x), y: Math.round(y), w: size, h: size }, radius };
}

/** The square of the camera picture the bubble shows, centred on the face and kept inside. */
export function faceSquare(vw: number, vh: number, fx: number, fy: number): Rect {
  const side = Math.min(vw, vh);
  return {
    x: Math.min(vw - side, Math.max(0, num(fx, 0.5) * vw - side / 2)),
    y: Math.min(vh - side, Math.max(0, num(fy, 0.5) * vh - side / 2)),
    w: side,
    h: side,
  };
}

/** The part of the camera picture that covers `target` at its aspect, around the face. */
export function coverCrop(vw: number, vh: number, target: Rect, fx: number, fy: number): Rect {
  const d = Math.max(target.w / vw, target.h / vh);
  const w = target.w / d;
  const h = target.h / d;
  return {
    x: clamp(num(fx, 0.5) * vw - w / 2, 0, vw - w),
    y: clamp(num(fy, 0.5) * vh - h / 2, 0, vh - h),
    w,
    h,
  };
}

/**
 * The camera's picture: its size, and a routine that draws a crop of it into a rectangle through
 * the colour grade, flipped within the rectangle when mirrored.
 */
export type CameraPicture = {
  width: number;
  height: number;
  draw: (ctx: Ctx, crop: Rect, into: Rect, mirror: boolean) => void;
};

export function drawCameraPanel(ctx: Ctx, camera: CameraPicture, rect: Rect, radius: number, fx: number, fy: number, mirror: boolean): void {
  if (isEmpty(rect) || !(camera.width > 0) || !(camera.height > 0))
    return;
  ctx.save();
  ctx.beginPath();
  roundedRectPath(ctx, rect, radius);
  ctx.clip();
  camera.draw(ctx, coverCrop(camera.width, camera.height, rect, fx, fy), rect, mirror);
  ctx.restore();
}

/** Where the bubble's backing and its soft shadow reach. */
export function bubbleBackingBounds(geometry: { rect: Rect }): Rect {
  const size = geometry.rect.w;
  return inset(geometry.rect, -(1.5 * size * 0.12 + size * 0.03 + 2));
}

/**
 * The black rounded square under the camera picture, with its shadow. `seeThrough`: the camera is
 * a cut-out whose background is transparent. The export then shows what lies under the bubble
 * around the person, darkened by the bubble's shadow only; so no black square is laid under it
 * here either, and the shadow is cast by a copy of the square drawn outside the canvas.
 */
export function drawBubbleBacking(ctx: Ctx, geometry: { rect: Rect; radius: number }, seeThrough = false): void {
  const { rect, radius } = geometry;
  const size = rect.w;
  const away = seeThrough ? ctx.canvas.width + 2 * size : 0;
  ctx.save();
  ctx.beginPath();
  roundedRectPath(ctx, { ...rect, x: rect.x - away }, radius);
  ctx.shadowColor = "rgba(0,0,0,0.35)";
  ctx.shadowBlur = size * 0.12;
  ctx.shadowOffsetX = away;
  ctx.shadowOffsetY = size * 0.03;
  ctx.fillStyle = "#000000";
  ctx.fill();
  ctx.restore();
}

/**
 * The bubble; `backing` draws its shadowed backing (the compositor hands over a kept copy).
 * The white rim is the square grown by the line width and filled under the picture, as the
 * export lays it, rather than a stroke along the edge half over the picture (the bubble's edge
 * would move by half the width between the two). Behind a cut-out it shows around the person, as
 * in the export.
 */
export function drawCameraBubble(ctx: Ctx, camera: CameraPicture, geometry: { rect: Rect; radius: number }, fx: number, fy: number, mirror: boolean,
  seeThrough = false, backing: (ctx: Ctx) => void = (c) => drawBubbleBacking(c, geometry, seeThrough)): void {
  const { rect, radius } = geometry;
  const rim = Math.max(1, rect.w * 0.01);
  backing(ctx);
  ctx.save();
  ctx.beginPath();
  roundedRectPath(ctx, { x: rect.x - rim, y: rect.y - rim, w: rect.w + 2 * rim, h: rect.h + 2 * rim }, radius + rim);
  ctx.fillStyle = "rgba(255,255,255,0.35)";
  ctx.fill();
  ctx.beginPath();
  roundedRectPath(ctx, rect, radius);
  ctx.clip();
  if (camera.width > 0 && camera.height > 0)
    camera.draw(ctx, faceSquare(camera.width, camera.height, fx, fy), rect, mirror);
  ctx.restore();
}

// ---------------------------------------------------------------------------------------------
// Keys badge

const modifierSymbols = new Set(["⌃", "⌥", "⇧", "⌘"]);

/** The modifier symbols in their order, then the other characters, separated by single spaces. */
export function keysLabel(text: string): string {
  const modifiers: string[] = [];
  let rest = "";
  for (const ch of text) {
    if (modifierSymbols.has(ch))
      modifiers.push(ch);
    else
      rest += ch;
  }
  return [...modifiers, rest].filter((part) => part !== "").join(" ");
}

/** What the badge needs of the label's measure: its width and, when the canvas gives them, the font's ascent and descent. */
export type LabelMeasure = Pick<TextMetrics, "width"> & Partial<Pick<TextMetrics, "fontBoundingBoxAscent" | "fontBoundingBoxDescent">>;

// The font's line height (ascent and descent), as the export sets the label in a line of it; none when the canvas does not say.
function lineHeightOf(label: LabelMeasure): number | null {
  const h = (label.fontBoundingBoxAscent ?? NaN) + (label.fontBoundingBoxDescent ?? NaN);
  return Number.isFinite(h) && h > 0 ? h : null;
}

/**
 * The badge's rectangle. Its height is the font's line height + 0.5a, as the export makes it
 * (0.25a above and below the text line), not a flat 1.9a: with Inter that is 1.71a, and a 1.9a
 * badge would be 9 px taller than the export's at 1080p. 1.9a only when the canvas gives no font
 * metrics.
 */
export function keysBadgeRect(label: LabelMeasure, content: Rect, width: number, height: number, keys: Partial<KeysStyle> | undefined): Rect {
  const a = Math.min(width, height) * 0.045 * num(keys?.size, 1);
  const w = label.width + 1.4 * a;
  const line = lineHeightOf(label);
  const h = line === null ? 1.9 * a : line + 0.5 * a;
  const top = keys?.position === "top" ? content.y + a : content.y + content.h - h - a;
  return { x: width / 2 - w / 2, y: top, w, h };
}

export function drawKeysBadge(ctx: Ctx, content: Rect, width: number, height: number, keys: Partial<KeysStyle> | undefined, text: string, opacity: number): void {
  const a = Math.min(width, height) * 0.045 * num(keys?.size, 1);
  if (!(a > 0) || !(opacity > 0))
    return;
  const label = keysLabel(text);
  ctx.save();
  ctx.font = `600 ${a}px ${fontFamily}`;
  const measure = ctx.measureText(label);
  const badge = keysBadgeRect(measure, content, width, height, keys);
  ctx.globalAlpha = Math.min(opacity, 1);
  ctx.beginPath();
  roundedRectPath(ctx, badge, 0.28 * badge.h);
  ctx.fillStyle = "rgba(20,20,24,0.82)";
  ctx.fill();
  ctx.fillStyle = "#ffffff";
  ctx.textAlign = "center";
  if (lineHeightOf(measure) === null) {
    ctx.textBaseline = "middle";
    ctx.fillText(label, width / 2, badge.y + badge.h / 2 + 0.04 * a);
  } else {
    // The line's top 0.25a below the badge's top, as the export places it.
    ctx.textBaseline = "alphabetic";
    ctx.fillText(label, width / 2, badge.y + 0.25 * a + (measure.fontBoundingBoxAscent as number));
  }
  ctx.restore();
}

// ---------------------------------------------------------------------------------------------
// Captions

/** A cue of more than 42 characters without a line break breaks at the space nearest its middle. */
export function wrapCaption(text: string): string[] {
  const chars = Array.from(text);
  if (chars.length <= 42 || text.includes("\n"))
    return text.split("\n");
  const middle = Math.floor(chars.length / 2);
  let best = -1;
  chars.forEach((ch, i) => {
    if (ch === " " && (best < 0 || Math.abs(i - middle) < Math.abs(best - middle)))
      best = i;
  });
  if (best < 0)
    return [text];
  return [chars.slice(0, best).join(""), chars.slice(best + 1).join("")];
}

/** The index of the word spoken at `progress`, words weighted by their length plus one; -1 for none. */
export function highlightedWord(text: string, progress: number): number {
  const words = text.split(/\s+/).filter((w) => w !== "");
  if (words.length === 0)
    return -1;
  const weights = words.map((w) => Array.from(w).length + 1);
  const total = weights.reduce((sum, w) => sum + w, 0);
  const goal = clamp(num(progress, 0), 0, 1) * total;
  let running = 0;
  for (let i = 0; i < words.length; i++) {
    running += weights[i];
    if (running > goal)
      return i;
  }
  return words.length - 1;
}

export function drawCaption(ctx: Ctx, width: number, height: number, contentTop: number, contentHeight: number, text: string, progress: number, style: Partial<CaptionStyle> | undefined): void {
  const bold = style?.look === "shadow";
  const o = Math.min(width, height) * 0.038 * num(style?.size, 1) * (bold ? 1.15 : 1);
  if (!(o > 0))
    return;
  const lines = wrapCaption(text);
  const lineHeight = 1.25 * o;
  const blockHeight = lines.length * lineHeight + 0.6 * o;
  const top = style?.position === "top"
    ? Math.max(contentTop, 0) + 0.04 * height
    : Math.min(contentTop + contentHeight, height) - blockHeight - 0.04 * height;
  const highlight = style?.highlightWords ? highlightedWord(text, progress) : -1;

  ctx.save();
  ctx.font = `${bold ? 700 : 500} ${o}px ${fontFamily}`;
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  const space = ctx.measureText(" ").width;
  const lineWords = lines.map((line) => line.split(" ").filter((w) => w !== ""));
  const widths = lineWords.map((words) => words.map((w) => ctx.measureText(w).width));
  const lineWidths = widths.map((ws) => ws.reduce((sum, w) => sum + w, 0) + space * Math.max(0, ws.length - 1));
  if (bold) {
    ctx.shadowColor = "rgba(0,0,0,0.85)";
    ctx.shadowBlur = 0.16 * o;
    ctx.shadowOffsetY = 0.05 * o;
  } else {
    const boxWidth = Math.max(0, ...lineWidths) + 1.2 * o;
    ctx.beginPath();
    roundedRectPath(ctx, { x: width / 2 - boxWidth / 2, y: top, w: boxWidth, h: blockHeight }, Math.min(0.28 * blockHeight, 24));
    ctx.fillStyle = "rgba(20,20,23,0.75)";
    ctx.fill();
  }
  let wordIndex = 0;
  lineWords.forEach((words, i) => {
    const middle = top + 0.3 * o + lineHeight * (i + 0.5);
    let x = width / 2 - lineWidths[i] / 2;
    words.forEach((word, j) => {
      ctx.fillStyle = wordIndex === highlight ? "#ffd60a" : "#ffffff";
      ctx.fillText(word, x, middle);
      x += widths[i][j] + space;
      wordIndex++;
    });
  });
  ctx.restore();
}

// ---------------------------------------------------------------------------------------------
// Phone frame

export type Phone = { outer: Rect; radius: number; band: number; bezel: number; screen: Rect; screenRadius: number; landscape: boolean };

export function phoneGeometry(body: Rect): Phone {
  const s = Math.min(body.w, body.h);
  const radius = 0.165 * s;
  const band = 0.012 * s;
  const bezel = 0.028 * s;
  const inner = inset(body, band + bezel);
  const aspect = body.w / body.h;
  let screen: Rect;
  if (aspect < inner.w / inner.h) {
    const side = (inner.w - aspect * inner.h) / 2;
    screen = { x: inner.x + side, y: inner.y, w: inner.w - 2 * side, h: inner.h };
  } else {
    const side = (inner.h - inner.w / aspect) / 2;
    screen = { x: inner.x, y: inner.y + side, w: inner.w, h: inner.h - 2 * side };
  }
  return { outer: body, radius, band, bezel, screen, screenRadius: radius - band - bezel, landscape: body.w > body.h };
}

/** Three short buttons on one long side and a long one on the other, in that order. */
export function phoneButtons(phone: Phone): Rect[] {
  const o = phone.outer;
  const thickness = 1.9 * phone.band;
  const hidden = 0.4 * phone.band;
  const spans: Array<[number, number]> = [[0.165, 0.205], [0.255, 0.325], [0.345, 0.415], [0.27, 0.4]];
  if (phone.landscape) {
    const length = o.w;
    return spans.map(([from, to], i) => ({
      x: o.x + from * length,
      y: i < 3 ? o.y + o.h - hidden : o.y - thickness + hidden,
      w: (to - from) * length,
      h: thickness,
    }));
  }
  const length = o.h;
  return spans.map(([from, to], i) => ({
    x: i < 3 ? o.x - thickness + hidden : o.x + o.w - hidden,
    y: o.y + from * length,
    w: thickness,
    h: (to - from) * length,
  }));
}

function metal(ctx: Ctx, r: Rect): CanvasGradient {
  const g = ctx.createLinearGradient(r.x, r.y, r.x + r.w, r.y + r.h);
  g.addColorStop(0, "rgb(204,201,194)");
  g.addColorStop(0.28, "rgb(120,117,112)");
  g.addColorStop(0.5, "rgb(189,186,179)");
  g.addColorStop(0.74, "rgb(102,99,94)");
  g.addColorStop(1, "rgb(179,176,168)");
  return g;
}

export function drawPhoneBody(ctx: Ctx, phone: Phone): void {
  const { outer, radius, band, bezel } = phone;
  ctx.save();
  for (const button of phoneButtons(phone)) {
    ctx.beginPath();
    roundedRectPath(ctx, button, 0.7 * band);
    ctx.fillStyle = metal(ctx, button);
    ctx.fill();
  }
  ctx.beginPath();
  squirclePath(ctx, outer, radius);
  ctx.fillStyle = metal(ctx, outer);
  ctx.fill();
  ctx.beginPath();
  squirclePath(ctx, inset(outer, 0.15 * band), radius - 0.15 * band);
  ctx.strokeStyle = "rgba(255,255,255,0.45)";
  ctx.lineWidth = Math.max(1, 0.18 * band);
  ctx.stroke();
  ctx.beginPath();
  squirclePath(ctx, inset(outer, band), radius - band);
  ctx.fillStyle = "rgb(5,5,6)";
  ctx.fill();
  ctx.strokeStyle = "rgba(0,0,0,0.9)";
  ctx.lineWidth = Math.max(1, 0.25 * band);
  ctx.stroke();
  ctx.beginPath();
  squirclePath(ctx, inset(phone.screen, -bezel / 2), phone.screenRadius + bezel / 2);
  ctx.strokeStyle = "rgba(255,255,255,0.07)";
  ctx.lineWidth = Math.max(1, 0.06 * bezel);
  ctx.stroke();
  ctx.restore();
}

export function islandGeometry(phone: Phone): { island: Rect; lensX: number; lensY: number; lensRadius: number } {
  const s = phone.screen;
  const m = Math.min(s.w, s.h);
  const thickness = 0.094 * m;
  if (phone.landscape) {
    const island = { x: s.x + 0.028 * m, y: s.y + s.h / 2 - 0.16 * m, w: thickness, h: 0.32 * m };
    return { island, lensX: island.x + thickness / 2, lensY: island.y + thickness / 2, lensRadius: 0.3 * thickness };
  }
  const island = { x: s.x + s.w / 2 - 0.16 * m, y: s.y + 0.028 * m, w: 0.32 * m, h: thickness };
  return { island, lensX: island.x + island.w - thickness / 2, lensY: island.y + thickness / 2, lensRadius: 0.3 * thickness };
}

function disc(ctx: Ctx, x: number, y: number, r: number, color: string): void {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, 2 * Math.PI);
  ctx.fillStyle = color;
  ctx.fill();
}

export function drawPhoneIsland(ctx: Ctx, phone: Phone): void {
  const { island, lensX, lensY, lensRadius: r } = islandGeometry(phone);
  ctx.save();
  ctx.beginPath();
  roundedRectPath(ctx, island, Math.min(island.w, island.h) / 2);
  ctx.fillStyle = "#000000";
  ctx.fill();
  disc(ctx, lensX, lensY, r, "rgb(15,18,31)");
  disc(ctx, lensX, lensY, 0.56 * r, "rgb(26,33,66)");
  disc(ctx, lensX - 0.2 * r, lensY - 0.24 * r, 0.16 * r, "rgba(140,158,217,0.7)");
  ctx.restore();
}
