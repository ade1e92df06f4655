// What the library page works out without drawing: its subtitle, which dropped file it imports,
// and which rows of its grid are near enough to the view to be in the document.

import { texts } from "./texts";

export const cardMinWidth = 220;
export const cardGap = 16;

export function isSearching(query: string): boolean {
  return query.trim() !== "";
}

export function subtitle(count: number, query: string): string {
  return texts.count(count, isSearching(query));
}

const videoName = /\.(mp4|mov|m4v)$/i;

export type DropChoice = { kind: "import"; path: string } | { kind: "no-video" } | { kind: "nothing" };

// The first dropped path that names a video, by its extension; the shell has already left out
// folders, remote files and anything else that is not a local file.
export function chooseDropped(paths: readonly string[]): DropChoice {
  const video = paths.find((path) => videoName.test(path));
  if (video !== undefined) return { kind: "import", path: video };
  return paths.length > 0 ? { kind: "no-video" } : { kind: "nothing" };
}

export function gridColumns(width: number): number {
  if (!Number.isFinite(width) || width <= 0) return 1;
  return Math.max(1, Math.floor((width + cardGap) / (cardMinWidth + cardGap)));
}

export interface RowWindow {
  // Where the grid's top is, measured from the top of the scrolled content.
  gridTop: number;
  scrollTop: number;
  viewHeight: number;
  rowHeight: number;
  rowCount: number;
  // Rows kept in the document beyond each edge of the view, so a quick scroll shows no gap.
  overscan?: number;
}

// The rows [first, end) to put in the document.
export function visibleRows({ gridTop, scrollTop, viewHeight, rowHeight, rowCount, overscan = 2 }: RowWindow): [number, number] {
  if (rowCount <= 0) return [0, 0];
  const pitch = Math.max(1, rowHeight + cardGap);
  const top = scrollTop - gridTop;
  const first = Math.max(0, Math.floor(top / pitch) - overscan);
  const end = Math.min(rowCount, Math.max(first, Math.ceil((top + viewHeight) / pitch) + overscan));
  return [Math.min(first, rowCount), end];
}
