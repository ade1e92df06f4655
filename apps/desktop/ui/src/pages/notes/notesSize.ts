// The notes' font size, kept in the web view's local storage. A stored size outside the range is
// brought into it, and anything that is no size at all gives the default.

export const notesSizeKey = "pellix-notes-size";
export const notesSizes = { smallest: 12, largest: 48, standard: 18, step: 2 } as const;

const clamp = (size: number) => Math.min(notesSizes.largest, Math.max(notesSizes.smallest, size));

export function readNotesSize(storage: Pick<Storage, "getItem"> | null | undefined): number {
  let stored: string | null = null;
  try {
    stored = storage?.getItem(notesSizeKey) ?? null;
  } catch {
    return notesSizes.standard;
  }
  const size = stored === null || stored.trim() === "" ? Number.NaN : Number(stored);
  if (!Number.isFinite(size) || size === 0) return notesSizes.standard;
  return clamp(size);
}

/** The size one step smaller (-1) or larger (+1), stored when the storage lets it. */
export function stepNotesSize(storage: Pick<Storage, "setItem"> | null | undefined, size: number, direction: -1 | 1): number {
  const next = clamp(size + direction * notesSizes.step);
  try {
    storage?.setItem(notesSizeKey, String(next));
  } catch {
    // A size that cannot be kept still applies to this window.
  }
  return next;
}
