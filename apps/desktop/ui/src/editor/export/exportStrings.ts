// The export sheet's texts. Those that named something only macOS has say what is true here: the
// export is drawn by this computer's processor, and the file manager stands for Finder.

import { strings } from "../../strings";

export const exportStrings = {
  heading: "Export",
  close: "Close",
  for: "For",
  customSettings: "Custom settings",
  switchesToVertical: ". Switches the video to 9:16 in the editor too.",
  format: "Format",
  resolution: "Resolution",
  frameRate: "Frame rate",
  quality: "Quality",
  captions: "Captions",
  noCaptions: "No captions on the video",
  burnIn: (language: string) => `Burn in ${language}`,
  transcribeForCaptions: "Transcribe the recording to add captions.",
  captionFilesRow: "Save .srt caption files next to the video",
  captionFilesSwitch: "Save caption files",
  start: (format: string) => `Export ${format.toUpperCase()}`,
  savedTo: "Saved to Recordings › Exports. Your original stays untouched.",
  exporting: (percent: number) => `Exporting… ${percent}%`,
  renderedHere: "Rendered on this computer. You can close this window.",
  cancel: "Cancel",
  exported: "Exported",
  open: "Open",
  showInFileManager: strings.showInFileManager,
  copy: "Copy",
  copied: "Copied. Paste it into Slack, Mail or the file manager.",
  exportAgain: "Export again",
  finished: "Export finished.",
} as const;
