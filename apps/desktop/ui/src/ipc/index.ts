// The client layer's way to the back end: `commands` (one member per command, generated from the
// back end's registry), `events`, the result helpers, and local file addresses.

import { setEventTransport, setTransport } from "./bindings";
import { invoke, listen, type EventHandler, type Unlisten } from "./transport";

setTransport((command, args) => invoke(command, args));
setEventTransport((event, handler) => listen(event, (message) => handler(message.payload)));

export * from "./bindings";
export { invoke, listen, normaliseRejection, type EventHandler, type PellixEventMessage, type Unlisten } from "./transport";
export { toResult, unwrap } from "./results";
export { events } from "./events";
export { assetUrl, audioTrackUrl, bundleFilePath, bundleFileUrl, hasAudioTrack } from "./assets";

/** The shell's "window-focus" event for this page's own window. */
export function onWindowFocus(handler: (focused: boolean) => void): Promise<Unlisten> {
  const entry: EventHandler<{ focused?: unknown }> = ({ payload }) => {
    if (typeof payload?.focused === "boolean") handler(payload.focused);
  };
  return listen("window-focus", entry);
}

export type DragDropKind = "enter" | "over" | "leave" | "drop";

export interface DragDrop {
  type: DragDropKind;
  paths: string[];
}

/** The shell's "drag-drop" event for files dragged over this page's own window. */
export function onDragDrop(handler: (drop: DragDrop) => void): Promise<Unlisten> {
  const kinds = new Set(["enter", "over", "leave", "drop"]);
  const entry: EventHandler<{ type?: unknown; paths?: unknown }> = ({ payload }) => {
    if (typeof payload?.type !== "string" || !kinds.has(payload.type)) return;
    const paths = Array.isArray(payload.paths) ? payload.paths.filter((path): path is string => typeof path === "string") : [];
    handler({ type: payload.type as DragDropKind, paths });
  };
  return listen("drag-drop", entry);
}
