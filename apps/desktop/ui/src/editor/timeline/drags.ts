// What a timeline drag writes, from the values at the press and the time moved, d. Every result
// is a whole millisecond (or NaN for a d that is no number, which the store does not write).

export const shortestPartMs = 200;
export const shortestZoomMs = 300;

const whole = Math.round;

export interface TrimBounds {
  startMs: number;
  endMs: number;
  /** The end of the previous part, or 0. */
  lowerMs: number;
  /** The start of the next part, or the recording's duration. */
  upperMs: number;
}

export const trimStart = (part: TrimBounds, d: number) =>
  whole(Math.min(part.endMs - shortestPartMs, Math.max(part.lowerMs, part.startMs + d)));

export const trimEnd = (part: TrimBounds, d: number) =>
  whole(Math.max(part.startMs + shortestPartMs, Math.min(part.upperMs, part.endMs + d)));

export interface Span {
  startMs: number;
  endMs: number;
}

export function moveZoom(zoom: Span, durationMs: number, d: number): Span {
  const length = zoom.endMs - zoom.startMs;
  const startMs = whole(Math.min(durationMs - length, Math.max(0, zoom.startMs + d)));
  return { startMs, endMs: startMs + length };
}

export const resizeZoomStart = (zoom: Span, d: number): Span =>
  ({ startMs: whole(Math.min(zoom.endMs - shortestZoomMs, Math.max(0, zoom.startMs + d))), endMs: zoom.endMs });

export const resizeZoomEnd = (zoom: Span, durationMs: number, d: number): Span =>
  ({ startMs: zoom.startMs, endMs: whole(Math.max(zoom.startMs + shortestZoomMs, Math.min(durationMs, zoom.endMs + d))) });

/** The width of a zoom box's grips, drawn over its two edges, the end's above the start's. */
export const gripWidthPx = 6;

export type ZoomGrip = "body" | "start" | "end";

/** The grip a press at offsetPx from a zoom box's left edge takes, as the drawn grips would. */
export function gripAt(offsetPx: number, widthPx: number): ZoomGrip {
  if (offsetPx >= widthPx - gripWidthPx) return "end";
  if (offsetPx < gripWidthPx) return "start";
  return "body";
}
