// The area picker's geometry, in the page's points (the window lies over one display): the box
// a drag spans in any direction, and where its size label and toolbar go. Both keep their
// places beside the box but stay inside the window, so a box at a display's edge can still be
// read and confirmed.

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

/** The back end refuses smaller boxes; the toolbar is offered from this size on. */
export const smallestSide = 16;
export const labelAbove = 28;
export const toolbarBelow = 48;
const margin = 8;

export function boxBetween(start: Point, point: Point): Box {
  return {
    x: Math.min(start.x, point.x),
    y: Math.min(start.y, point.y),
    width: Math.abs(point.x - start.x),
    height: Math.abs(point.y - start.y),
  };
}

export const sizeText = (box: Box) => `${Math.round(box.width)} × ${Math.round(box.height)}`;

export const toolbarOffered = (box: Box, dragging: boolean) => !dragging && box.width >= smallestSide && box.height >= smallestSide;

const within = (value: number, low: number, high: number) => Math.max(low, Math.min(high, value));

/** The label's top-left corner: its top edge 28 points above the box, its left at the box's. */
export function sizeLabelAt(box: Box, label: Size, view: Size): Point {
  return {
    x: within(box.x, 0, Math.max(0, view.width - label.width)),
    y: within(box.y - labelAbove, 0, Math.max(0, view.height - label.height)),
  };
}

/** The toolbar's top-left corner: its bottom edge 48 points below the box, right-aligned with it. */
export function toolbarAt(box: Box, toolbar: Size, view: Size): Point {
  return {
    x: within(box.x + box.width - toolbar.width, margin, Math.max(margin, view.width - toolbar.width - margin)),
    y: within(box.y + box.height + toolbarBelow - toolbar.height, margin, Math.max(margin, view.height - toolbar.height - margin)),
  };
}
