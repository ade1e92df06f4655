// The editor's view state that the inspector, the preview and the command menu share. Only the
// reel guide outlives a restart, in the web view's local storage.

import { create } from "zustand";

export type InspectorTab = "style" | "cursor" | "camera" | "zoom" | "edit" | "audio";
export type ReelGuide = "off" | "instagram" | "tiktok";

export const reelGuideKey = "pellix-reel-guide";

export function storedReelGuide(): ReelGuide {
  try {
    const stored = globalThis.localStorage?.getItem(reelGuideKey);
    return stored === "instagram" || stored === "tiktok" ? stored : "off";
  } catch {
    return "off";
  }
}

interface EditorUiState {
  inspectorTab: InspectorTab;
  commandMenu: boolean;
  previewCaptions: boolean;
  reelGuide: ReelGuide;
  setInspectorTab(tab: InspectorTab): void;
  setCommandMenu(open: boolean): void;
  setPreviewCaptions(on: boolean): void;
  setReelGuide(guide: ReelGuide): void;
}

export const editorUiStore = create<EditorUiState>()((set) => ({
  inspectorTab: "style",
  commandMenu: false,
  previewCaptions: false,
  reelGuide: storedReelGuide(),
  setInspectorTab: (inspectorTab) => set({ inspectorTab }),
  setCommandMenu: (commandMenu) => set({ commandMenu }),
  setPreviewCaptions: (previewCaptions) => set({ previewCaptions }),
  setReelGuide(reelGuide) {
    // A choice that cannot be stored still holds until the interface restarts.
    try {
      globalThis.localStorage?.setItem(reelGuideKey, reelGuide);
    } catch {
      // ignored on purpose
    }
    set({ reelGuide });
  },
}));
