// Where the editor's "Export" button and Ctrl+E go. The export sheet attaches itself here when
// it exists; until then the button and the key open nothing, and no sheet holds the keys.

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
