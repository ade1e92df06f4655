// The export sheet's destination presets and option rows, which preset the sheet's settings
// match, and what choosing one changes.

import type { AspectRatio, ExportFormat, ExportQuality, ExportResolution, ExportSettings } from "../../ipc";

export type PresetId = "youtube" | "youtube4k" | "x" | "linkedin" | "reels" | "tiktok" | "slack" | "gif";

export interface Preset {
  id: PresetId;
  label: string;
  tooltip: string;
  format: ExportFormat;
  resolution: ExportResolution;
  fps: number;
  quality: ExportQuality;
  /** The document's shape the destination wants; none fits any shape. */
  aspect?: AspectRatio;
  /** The destination shows captions on the video. */
  captions?: boolean;
}

export const presets: readonly Preset[] = [
  { id: "youtube", label: "YouTube", tooltip: "1080p · 60 fps · 16:9", format: "mp4", resolution: "p1080", fps: 60, quality: "high", aspect: "wide" },
  { id: "youtube4k", label: "YouTube 4K", tooltip: "4K · 60 fps · 16:9", format: "mp4", resolution: "p2160", fps: 60, quality: "high", aspect: "wide" },
  { id: "x", label: "X", tooltip: "1080p · 30 fps · 16:9", format: "mp4", resolution: "p1080", fps: 30, quality: "high", aspect: "wide" },
  { id: "linkedin", label: "LinkedIn", tooltip: "1080p · 30 fps · 16:9", format: "mp4", resolution: "p1080", fps: 30, quality: "high", aspect: "wide" },
  { id: "reels", label: "Reels", tooltip: "1080×1920 · 30 fps · captions", format: "mp4", resolution: "p1080", fps: 30, quality: "high", aspect: "vertical", captions: true },
  { id: "tiktok", label: "TikTok", tooltip: "1080×1920 · 30 fps · captions", format: "mp4", resolution: "p1080", fps: 30, quality: "high", aspect: "vertical", captions: true },
  { id: "slack", label: "Slack & web", tooltip: "1080p · 30 fps · small file", format: "mp4", resolution: "p1080", fps: 30, quality: "standard" },
  { id: "gif", label: "GIF", tooltip: "720p · silent", format: "gif", resolution: "p720", fps: 30, quality: "standard" },
];

export interface Option<T> {
  value: T;
  label: string;
  hint?: string;
}

export const formatOptions: readonly Option<ExportFormat>[] = [
  { value: "mp4", label: "MP4", hint: "Plays everywhere" },
  { value: "mov", label: "MOV", hint: "Smaller (HEVC)" },
  { value: "gif", label: "GIF", hint: "Silent, 15 fps" },
];

export const resolutionOptions: readonly Option<ExportResolution>[] = [
  { value: "p720", label: "720p" },
  { value: "p1080", label: "1080p" },
  { value: "p1440", label: "1440p" },
  { value: "p2160", label: "4K" },
  { value: "source", label: "Original" },
];

export const frameRateOptions: readonly Option<number>[] = [
  { value: 30, label: "30 fps" },
  { value: 60, label: "60 fps" },
];

export const qualityOptions: readonly Option<ExportQuality>[] = [
  { value: "standard", label: "Standard" },
  { value: "high", label: "High" },
  { value: "max", label: "Max" },
];

/** Whether `settings` on a document of shape `aspect` (undefined when it has none) are `preset`'s. */
export function matches(preset: Preset, settings: ExportSettings, aspect: AspectRatio | undefined): boolean {
  if (preset.format !== settings.format || preset.resolution !== settings.resolution) return false;
  // A GIF's frame rate and quality are the writer's own, so any the sheet holds will do.
  if (preset.format !== "gif" && (preset.fps !== settings.fps || preset.quality !== settings.quality)) return false;
  return preset.aspect === undefined || preset.aspect === aspect;
}

/**
 * The preset the sheet shows as chosen: the one the user chose while the settings still match it
 * (X and LinkedIn, or Reels and TikTok, share their settings), else the first that matches.
 */
export function matchingPreset(settings: ExportSettings, aspect: AspectRatio | undefined, chosen: PresetId | null = null): Preset | null {
  const kept = presets.find((preset) => preset.id === chosen);
  if (kept && matches(kept, settings, aspect)) return kept;
  return presets.find((preset) => matches(preset, settings, aspect)) ?? null;
}

/**
 * The sheet's settings once `preset` is chosen: its four settings, and with captions the first of
 * the recording's caption languages burned in (the language stays when it has none).
 */
export function withPreset(settings: ExportSettings, preset: Preset, languages: readonly string[]): ExportSettings {
  const burnInCaptions = preset.captions && languages.length > 0 ? languages[0] : settings.burnInCaptions;
  return { ...settings, format: preset.format, resolution: preset.resolution, fps: preset.fps, quality: preset.quality, burnInCaptions };
}

/**
 * What goes to the back end: caption files only where the sheet offers them (not for a GIF, not
 * without caption languages), as the form shows them.
 */
export function settingsToSend(settings: ExportSettings, languages: readonly string[]): ExportSettings {
  const captionFiles = settings.captionFiles && settings.format !== "gif" && languages.length > 0;
  return { ...settings, captionFiles };
}

/** The sheet's settings with a burned-in language this recording has no captions in taken off. */
export function withKnownLanguage(settings: ExportSettings, languages: readonly string[]): ExportSettings {
  if (settings.burnInCaptions === null || languages.includes(settings.burnInCaptions)) return settings;
  return { ...settings, burnInCaptions: null };
}
