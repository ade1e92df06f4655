// Elements marked data-pellix-drag-region move their window when dragged and maximise it on a
// double click, as a title bar does. A press on a control inside such an element stays the
// control's.

import { invoke } from "./bridge";

const attribute = "data-pellix-drag-region";
const controls = "button, a, input, textarea, select, [role='button']";

function inDragRegion(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest(controls)) return false;
  return target.closest(`[${attribute}]`) !== null;
}

function report(error: unknown) {
  console.warn("window drag failed", error);
}

export function installDragRegions(root: Document = document) {
  root.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || event.detail > 1 || !inDragRegion(event.target)) return;
    event.preventDefault();
    invoke("plugin:window|start_dragging").catch(report);
  });
  root.addEventListener("dblclick", (event) => {
    if (!inDragRegion(event.target)) return;
    invoke("plugin:window|internal_toggle_maximize").catch(report);
  });
}
