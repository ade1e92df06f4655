// The settings the export sheet edits, for the document open in the editor: copied from the
// last-used export options the first time the sheet opens on that document and kept, with the
// user's changes, until the page is left or another document is opened. The recording's caption
// languages are read again at every opening.

import { create } from "zustand";

import { commands, type ExportSettings, type RecordingId } from "../../ipc";
import { settingsStore } from "../../stores";
import { editorStore } from "../store";
import { withKnownLanguage, withPreset, type Preset, type PresetId } from "./presets";

export interface SheetSettingsState {
  /** The document these settings are for. */
  documentId: RecordingId | null;
  settings: ExportSettings | null;
  languages: string[];
  /** The preset the user chose last, which stays shown while the settings still match it. */
  chosen: PresetId | null;
  /** At each opening of the sheet on the document `id`. */
  prepare(id: RecordingId): Promise<void>;
  change(change: Partial<ExportSettings>): void;
  /** Takes the preset's settings, and its shape into the document when they differ. */
  choose(preset: Preset): void;
  forget(): void;
}

// Read afresh: an export saves its options without telling the windows, so the main window's
// copy of the settings may hold older ones.
async function lastUsed(): Promise<ExportSettings | null> {
  try {
    return (await commands.getSettings()).export;
  } catch {
    const held = settingsStore.getState().settings;
    return held ? structuredClone(held.export) : null;
  }
}

async function captionLanguages(id: RecordingId): Promise<string[]> {
  try {
    const result = await commands.captionLanguages(id);
    if (result.status !== "ok" || !Array.isArray(result.data)) return [];
    // Two tracks of one language offer one choice.
    return [...new Set(result.data.filter((code) => typeof code === "string"))];
  } catch {
    return [];
  }
}

const empty = (): Pick<SheetSettingsState, "documentId" | "settings" | "languages" | "chosen"> =>
  ({ documentId: null, settings: null, languages: [], chosen: null });

export const sheetSettings = create<SheetSettingsState>()((set, get) => ({
  ...empty(),

  async prepare(id) {
    if (get().documentId !== id) set({ ...empty(), documentId: id });
    const [settings, languages] = await Promise.all([get().settings ?? lastUsed(), captionLanguages(id)]);
    // Another document opened meanwhile.
    if (get().documentId !== id || settings === null) return;
    // Changes made while the languages were read are kept.
    const current = get().settings ?? settings;
    set({ settings: withKnownLanguage(current, languages), languages });
  },

  change(change) {
    const settings = get().settings;
    if (settings) set({ settings: { ...settings, ...change } });
  },

  choose(preset) {
    const settings = get().settings;
    if (!settings) return;
    set({ settings: withPreset(settings, preset, get().languages), chosen: preset.id });
    const aspect = editorStore.getState().project?.style.aspect;
    if (preset.aspect !== undefined && preset.aspect !== aspect) {
      const target = preset.aspect;
      editorStore.getState().update((project) => {
        project.style.aspect = target;
      });
    }
  },

  forget() {
    set(empty());
  },
}));
