// The one way a time enters the document: whole milliseconds within what the back end stores
// (an unsigned 32-bit count). A value that is no time at all (NaN, infinite) gives null, and the
// edit that would have written it is not made.

const largestStoredMs = 4294967295;

export function wholeMs(milliseconds: number): number | null {
  if (!Number.isFinite(milliseconds)) return null;
  return Math.min(largestStoredMs, Math.max(0, Math.round(milliseconds)));
}
