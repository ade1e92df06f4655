// The backgrounds offered as swatches, how a swatch shows its background, and which swatch the
// document's background is.

import type { CSSProperties } from "react";

import type { Background } from "../../ipc";

export interface BackgroundPreset {
  name: string;
  background: Background;
}

const gradient = (from: string, to: string, angle: number): Background => ({ type: "gradient", from, to, angle });

export const backgroundPresets: readonly BackgroundPreset[] = [
  { name: "Aurora", background: gradient("#6366f1", "#ec4899", 135) },
  { name: "Ocean", background: gradient("#0ea5e9", "#1e3a8a", 160) },
  { name: "Sunset", background: gradient("#f97316", "#db2777", 120) },
  { name: "Mint", background: gradient("#34d399", "#0f766e", 145) },
  { name: "Peach", background: gradient("#fde68a", "#fb7185", 135) },
  { name: "Night", background: gradient("#1e293b", "#0f172a", 180) },
  { name: "Lilac", background: gradient("#c4b5fd", "#818cf8", 135) },
  { name: "Forest", background: gradient("#4d7c0f", "#14532d", 150) },
  { name: "Graphite", background: { type: "solid", color: "#27272a" } },
  { name: "Snow", background: { type: "solid", color: "#f4f4f5" } },
  { name: "Ink", background: { type: "solid", color: "#000000" } },
  { name: "None", background: { type: "none" } },
];

/** "None" as a grey checkerboard of 12 px squares. */
const checkerboard: CSSProperties = {
  backgroundColor: "#ddd",
  backgroundImage: "linear-gradient(45deg, #999 25%, transparent 25%, transparent 75%, #999 75%), "
    + "linear-gradient(45deg, #999 25%, transparent 25%, transparent 75%, #999 75%)",
  backgroundSize: "24px 24px",
  backgroundPosition: "0 0, 12px 12px",
};

/** What a swatch paints for `background`. */
export function swatchLook(background: Background): CSSProperties {
  switch (background.type) {
    case "gradient":
      return { backgroundImage: `linear-gradient(${background.angle}deg, ${background.from}, ${background.to})` };
    case "solid":
      return { backgroundColor: background.color };
    case "none":
      return checkerboard;
    default:
      return {};
  }
}

/**
 * Whether the document's `current` background is the preset's: the same kind and every member
 * the preset has equal. A picture is never a preset.
 */
export function isPresetBackground(preset: Background, current: Background | null | undefined): boolean {
  if (!current || current.type !== preset.type) return false;
  const given = current as Record<string, unknown>;
  return Object.entries(preset).every(([key, value]) => given[key] === value);
}
