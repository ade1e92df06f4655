// How the inspector's sliders show their values, and the range a slider shows a stored value in.

import { texts } from "./texts";

export type ValueFormat = (value: number) => string;

const hundredths = (value: number) => Math.round(value * 100);

/** 0.25 reads "25%". */
export const percent: ValueFormat = (value) => `${hundredths(value)}%`;

/** 0.3 reads "+30", -0.25 reads "-25", 0 reads "0": only a value above 0 takes a sign. */
export const signed: ValueFormat = (value) => (value > 0 ? `+${hundredths(value)}` : `${hundredths(value) || 0}`);

/** 2 reads "2.0×". */
export const factor: ValueFormat = (value) => `${value.toFixed(1)}×`;

/** The inset, a fraction of the frame, in tenths of a percent: 0.035 reads "3.5%". */
export const insetPercent: ValueFormat = (value) => `${Math.round(value * 1000) / 10}%`;

/** The corner radius in thousandths, without a unit: 0.012 reads "12". */
export const thousandths: ValueFormat = (value) => `${Math.round(value * 1000) || 0}`;

/** A level where 0 is silence: 0 reads "Muted", 0.5 reads "50%". */
export const volume: ValueFormat = (value) => (value === 0 ? texts.muted : percent(value));

/** Milliseconds to the tenth of a second, without a trailing ".0": 1500 reads "1.5 s", 2000 "2 s". */
export const shortSeconds: ValueFormat = (ms) => `${Math.round(ms / 100) / 10} s`;

/** Milliseconds with one decimal always: 2000 reads "2.0 s". */
export const seconds: ValueFormat = (ms) => `${(ms / 1000).toFixed(1)} s`;

/** 90 reads "90°". */
export const degrees: ValueFormat = (value) => `${Math.round(value) || 0}°`;

/**
 * Where a slider shows `value`: within its range, at its minimum when the value is no number.
 * A stored value outside the range is only shown there; it is written when the slider moves.
 */
export function withinRange(value: number | null | undefined, min: number, max: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return min;
  return Math.min(Math.max(value, min), max);
}
