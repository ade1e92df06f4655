// The blurred and highlighted areas as the edit tab lists and changes them.

import type { Crop, Mask } from "../../ipc";
import { editorStore, wholeMs } from "../store";
import { cropOf } from "./crop";
import { edit } from "./edits";
import { seconds } from "./formats";
import { texts } from "./texts";

export const maskRow = (mask: Mask) =>
  texts.maskRow(texts.maskKinds[mask.kind] ?? texts.maskKinds.blur, seconds(mask.startMs), seconds(mask.endMs));

/** The mask's rectangle with what it lacks filled in (x 0, y 0, w 1, h 1). */
export const maskRect = (mask: Mask): Crop => cropOf(mask.rect);

/**
 * "Start here" needs the playhead before the mask's end, "End here" after its start: a mask
 * stored with its end at or before its start is mended by one of them with the playhead moved.
 */
export const canStartAt = (mask: Mask, ms: number) => ms < mask.endMs;
export const canEndAt = (mask: Mask, ms: number) => ms > mask.startMs;

/** Changes the mask at `index`, if the document still has it. */
export function editMask(index: number, change: (mask: Mask) => void): boolean {
  return edit((project) => {
    const mask = project.masks?.[index];
    if (mask) change(mask);
  });
}

/** Sets the mask's start or end to the playhead (rounded), when the buttons' rule allows it. */
export function markMask(index: number, edge: "startMs" | "endMs"): boolean {
  const { currentMs, project } = editorStore.getState();
  const at = wholeMs(currentMs);
  const mask = project?.masks?.[index];
  if (at === null || !mask || !(edge === "startMs" ? canStartAt(mask, at) : canEndAt(mask, at))) return false;
  return editMask(index, (next) => { next[edge] = at; });
}

export function removeMask(index: number): boolean {
  return edit((project) => { project.masks?.splice(index, 1); });
}
