// Saved looks: kept in the settings' `stylePresets`, saved through the settings store (whose
// failed save puts the settings back), applied to the document keeping its own crop.

import type { AppSettings, Style, StylePreset } from "../../ipc";
import { settingsStore, showError, toastStore } from "../../stores";
import { editorStore } from "../store";
import { completeStyle, type PartialStyle } from "./lookDefaults";
import { texts } from "./texts";

/** The name a preset is saved under: the text typed, trimmed, or the next "Look {n}". */
export function presetName(typed: string, saved: number): string {
  const name = typed.trim();
  return name === "" ? texts.lookNumber(saved + 1) : name;
}

/** The document's look after applying `preset`: the preset's look whole, the document's crop kept. */
export function appliedLook(preset: PartialStyle, current: Style): Style {
  return { ...completeStyle(preset), crop: structuredClone(current.crop) };
}

// The settings saved with `change`; a refusal is shown, and the store has already put the
// settings back as they were saved last.
async function saveSettings(change: (settings: AppSettings) => void) {
  await settingsStore.getState().update(change);
  const error = settingsStore.getState().error;
  if (error !== null) showError(error);
}

const info = (message: string) => toastStore.getState().show(message, "info");

export function savePreset(typed: string): Promise<void> | undefined {
  const style = editorStore.getState().project?.style;
  const settings = settingsStore.getState().settings;
  if (!style || !settings) return undefined;
  const preset: StylePreset = { name: presetName(typed, settings.stylePresets.length), style: structuredClone(style) };
  const saving = saveSettings((next) => { next.stylePresets = [...next.stylePresets, preset]; });
  info(texts.savedPreset(preset.name));
  return saving;
}

export function applyPreset(preset: StylePreset) {
  editorStore.getState().update((project) => { project.style = appliedLook(preset.style, project.style); });
}

export function removePreset(index: number): Promise<void> {
  return saveSettings((next) => { next.stylePresets = next.stylePresets.filter((_, at) => at !== index); });
}

export function makeDefaultLook(): Promise<void> | undefined {
  const style = editorStore.getState().project?.style;
  if (!style || !settingsStore.getState().settings) return undefined;
  const look = structuredClone(style);
  const saving = saveSettings((next) => { next.defaultStyle = look; });
  info(texts.newRecordingsLook);
  return saving;
}
