// Rectangles, outlines and numbers the compositor and its painters share. Every value from a
// document may be missing or not a finite number; `num` gives the stated default then, so that
// nothing in a frame ever throws or draws NaN.

export type Rect = { x: number; y: number; w: number; h: number };
export type Point = { x: number; y: number };

export function num(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

export function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

/** Not finite or without area: nothing to draw. */
export function isEmpty(r: Rect): boolean {
  return !(Number.isFinite(r.x) && Number.isFinite(r.y) && Number.isFinite(r.w) && Number.isFinite(r.h) && r.w > 0 && r.h > 0);
}

export function inset(r: Rect, amount: number): Rect {
  return { x: r.x + amount, y: r.y + amount, w: r.w - 2 * amount, h: r.h - 2 * amount };
}

/**
 * The phone's outline: four corners of the superellipse of exponent 4, 21 points each, from the
 * top left clockwise; each corner's curve is q = min(1.35 r, half the shorter side) long.
 */
export function squirclePoints(rect: Rect, radius: number): Point[] {
  const q = Math.max(0, Math.min(Math.min(rect.w, rect.h) / 2, 1.35 * radius));
  const corners = [
    { cx: rect.x + q, cy: rect.y + q, sx: -1, sy: -1, fromTop: false },
    { cx: rect.x + rect.w - q, cy: rect.y + q, sx: 1, sy: -1, fromTop: true },
    { cx: rect.x + rect.w - q, cy: rect.y + rect.h - q, sx: 1, sy: 1, fromTop: false },
    { cx: rect.x + q, cy: rect.y + rect.h - q, sx: -1, sy: 1, fromTop: true },
  ];
  const points: Point[] = [];
  for (const c of corners) {
    for (let j = 0; j <= 20; j++) {
      const step = ((j / 20) * Math.PI) / 2;
      const phi = c.fromTop ? Math.PI / 2 - step : step;
      points.push({
        x: c.cx + c.sx * q * Math.sqrt(Math.max(0, Math.cos(phi))),
        y: c.cy + c.sy * q * Math.sqrt(Math.max(0, Math.sin(phi))),
      });
    }
  }
  return points;
}

export function squirclePath(ctx: CanvasPath, rect: Rect, radius: number): void {
  const points = squirclePoints(rect, radius);
  ctx.moveTo(points[0].x, points[0].y);
  for (let i = 1; i < points.length; i++)
    ctx.lineTo(points[i].x, points[i].y);
  ctx.closePath();
}

export function roundedRectPath(ctx: CanvasPath, rect: Rect, radius: number): void {
  const r = Math.max(0, Math.min(Math.min(rect.w, rect.h) / 2, num(radius, 0)));
  if (!(r > 0)) {
    ctx.rect(rect.x, rect.y, rect.w, rect.h);
    return;
  }
  const right = rect.x + rect.w;
  const bottom = rect.y + rect.h;
  ctx.moveTo(right - r, rect.y);
  ctx.arc(right - r, rect.y + r, r, -Math.PI / 2, 0);
  ctx.arc(right - r, bottom - r, r, 0, Math.PI / 2);
  ctx.arc(rect.x + r, bottom - r, r, Math.PI / 2, Math.PI);
  ctx.arc(rect.x + r, rect.y + r, r, Math.PI, (3 * Math.PI) / 2);
  ctx.closePath();
}

/** The content's outline: the phone's squircle with the phone frame, else a rounded rectangle. */
export function outlinePath(ctx: CanvasPath, rect: Rect, radius: number, squircle: boolean): void {
  if (squircle)
    squirclePath(ctx, rect, radius);
  else
    roundedRectPath(ctx, rect, radius);
}
