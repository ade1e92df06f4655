// Where the editor's "Export" button, Ctrl+E and the command menu's "Export…" go. The export
// sheet's store (export/exportStore.ts) attaches itself here as it loads; without it they open
// nothing, and no sheet holds the keys.

import type { RecordingId } from "../ipc";

export interface ExportSheet {
  isOpen(): boolean;
  show(): void;
  /** The export running for `id`, as a fraction done, or null. */
  progressOf(id: RecordingId): number | null;
}

let sheet: ExportSheet | null = null;

export function attachExportSheet(next: ExportSheet | null) {
  sheet = next;
}

export const exportSheet = {
  isOpen: () => sheet?.isOpen() ?? false,
  show: () => sheet?.show(),
  progressOf: (id: RecordingId) => sheet?.progressOf(id) ?? null,
};
