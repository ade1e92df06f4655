// Where the main window's export events go. The export sheet's store attaches itself here when
// it exists; until then progress and outcomes have no page to reach.

import type { RecordingId } from "../ipc";

export interface ExportEventTarget {
  onProgress(id: RecordingId, progress: number): void;
  onFinished(id: RecordingId, path: string): void;
  onFailed(id: RecordingId, message: string): void;
}

let target: ExportEventTarget | null = null;

export function attachExportEvents(next: ExportEventTarget | null) {
  target = next;
}

export function exportEventTarget(): ExportEventTarget | null {
  return target;
}
