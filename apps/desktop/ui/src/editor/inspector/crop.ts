// The crop rectangle's drags: moved whole, or resized from one corner, always inside the picture
// and never under a tenth of it in either direction.

import type { Crop } from "../../ipc";
import { clampedCrop } from "../preview/compositor";
import { wholeCrop } from "./lookDefaults";

export type CropGrip = "move" | "topLeft" | "topRight" | "bottomLeft" | "bottomRight";

export const smallestCrop = 0.1;

// Fractions kept to a millionth, so that 1 - 0.9 is the tenth it is meant to be.
const tidy = (value: number) => Math.round(value * 1e6) / 1e6;
const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/**
 * The document's crop as the editor shows it: what it lacks filled in (x 0, y 0, w 1, h 1), and,
 * as the preview and the export read it, at least a tenth and inside the picture.
 */
export function cropOf(crop: Partial<Crop> | null | undefined): Crop {
  return clampedCrop({ crop: crop as Crop | undefined });
}

/**
 * The rectangle after the pointer moved by `dx`, `dy` (fractions of the picture's width and
 * height) since the press on `grip`, from the rectangle `start` at the press.
 */
export function draggedCrop(start: Crop, grip: CropGrip, dx: number, dy: number): Crop {
  if (grip === "move") {
    return {
      x: tidy(clamp(start.x + dx, 0, 1 - start.w)),
      y: tidy(clamp(start.y + dy, 0, 1 - start.h)),
      w: start.w,
      h: start.h,
    };
  }
  let left = start.x;
  let top = start.y;
  let right = start.x + start.w;
  let bottom = start.y + start.h;
  if (grip === "topLeft" || grip === "bottomLeft") left = Math.min(Math.max(left + dx, 0), right - smallestCrop);
  else right = Math.min(Math.max(right + dx, left + smallestCrop), 1);
  if (grip === "topLeft" || grip === "topRight") top = Math.min(Math.max(top + dy, 0), bottom - smallestCrop);
  else bottom = Math.min(Math.max(bottom + dy, top + smallestCrop), 1);
  return { x: tidy(left), y: tidy(top), w: tidy(right - left), h: tidy(bottom - top) };
}

export function isWholeCrop(crop: Crop): boolean {
  return crop.x === wholeCrop.x && crop.y === wholeCrop.y && crop.w === wholeCrop.w && crop.h === wholeCrop.h;
}
