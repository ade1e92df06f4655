// How the tabs write the document: every change goes through the document store's `update`, so
// a burst of changes (a slider dragged) is saved once, 400 ms after the last, and the preview
// plan asked for once, 120 ms after it. The look is read with what it lacks filled in.

import type { EditorProject, Style } from "../../ipc";
import { editorStore } from "../store";
import { completeStyle } from "./lookDefaults";

export function edit(change: (project: EditorProject) => void): boolean {
  return editorStore.getState().update(change);
}

type Part = "cursor" | "camera" | "keys" | "captions";

/** Changes one part of the look; a part the document lacks starts from its defaults. */
export function editLook<K extends Part>(part: K, change: (value: Style[K]) => void): boolean {
  return edit((project) => {
    if (typeof project.style[part] !== "object" || project.style[part] === null) project.style[part] = completeStyle({})[part];
    change(project.style[part]);
  });
}

export function editStyle(change: (style: Style) => void): boolean {
  return edit((project) => change(project.style));
}

/** The document's look as the tabs show it. */
export function useLook(): Style | null {
  const style = editorStore((state) => state.project?.style ?? null);
  return style === null ? null : completeStyle(style);
}
