// Every text the client layer, the shared components and the main window's frame show, in one
// place. Texts that would name something only macOS has say what is true on Linux.

export const strings = {
  // Start-up of the main window.
  recovered(titles: readonly string[]): string | null {
    if (titles.length === 0) return null;
    const subject = titles.length === 1 ? `“${titles[0]}” was` : `${titles.length} recordings were`;
    const verb = titles.length === 1 ? "is" : "are";
    return `Pellix closed unexpectedly. ${subject} recovered and ${verb} in your library.`;
  },
  recordingSaved: "Recording saved.",
  transcriptionFailed: (message: string) => `Transcription failed: ${message}`,
  captionsReady: (languageName: string) => `${languageName} captions are ready.`,
  exportFailed: (message: string) => `Export failed: ${message}`,

  // Toasts.
  dismiss: "Dismiss",

  // The main window's frame.
  appName: "Pellix",
  navRecord: "Record",
  navLibrary: "Library",
  navSettings: "Settings",
  localOnlyNote: "Recordings stay on this computer.",
  continue: "Continue",
  editAndExport: "Edit & export",
  backToRecording: "Back to recording",

  // Shared components.
  zeroDuration: "0:00",
  openRecording: (title: string) => `Open ${title}`,
  showInFileManager: "Show in file manager",
  moveToTrash: "Move to Trash",
  confirmMoveToTrash: (title: string) => `Move "${title}" to the Trash?`,

  // The countdown before a recording.
  cancelRecording: "Cancel recording",
  escToCancel: "Esc to cancel",

  // The speaker notes. X11 cannot keep a window out of other programs' captures, so the strip
  // says what is true.
  speakerNotes: "Speaker notes",
  notesStrip: "Notes for you. A screen share or full-screen recording can show this window.",
  smallerText: "Smaller text",
  largerText: "Larger text",
  notesPlaceholder: "Write what you want to say…",

  // The area picker.
  areaHint: "Drag to select the area to record · Esc to cancel",
  cancel: "Cancel",
  useThisArea: "Use this area",

  // The call prompt. The app's name is any text the call app gave.
  callDetected: (app: string) => `${app} call detected`,
  callRecordBothSides: "Record both sides of the call, even on headphones.",
  callConsent: "Make sure everyone agrees to be recorded. Don't remind me again.",
  recordCall: "Record call",
  recordWithScreen: "Record with screen",
  ignore: "Ignore",
  callEnded: (app: string) => `${app} call ended`,
  savingRecordingIn: (seconds: number) => `Saving the recording in ${seconds}s.`,
  stopNow: "Stop now",
  keepRecording: "Keep recording",
  // The editor. "Cursor: system" and "Ctrl+E" stand for the macOS cursor look and the ⌘E key.
  openingEditor: "Opening editor…",
  saving: "Saving…",
  saved: "Saved",
  notSaved: "Not saved",
  exportButton: "Export",
  exportingPercent: (percent: number) => `Exporting ${percent}%`,
  keepOnePart: "Keep at least one part of the recording.",
  zoomsFromClicks: (count: number) => `${count} zoom${count === 1 ? "" : "s"} from your clicks.`,
  nothingToChange: "Nothing to change.",
  secondsShorter: (milliseconds: number) => `${(milliseconds / 1000).toFixed(1)} s shorter.`,
  transcribeFirst: "Transcribe this recording first.",
  noFillerWords: "No filler words found.",
  removedFillers: (count: number) => `Removed ${count} filler word${count === 1 ? "" : "s"}.`,
  play: "Play",
  pause: "Pause",
  split: "Split",
  splitAtPlayhead: "Split at playhead",
  zoom: "Zoom",
  addZoomAtPlayhead: "Add zoom at playhead",
  speed: "Speed",
  cutPart: "Cut part",
  removeZoom: "Remove zoom",
  dragToTrim: "Drag to trim",
  commands: "Commands",
  typeACommand: "Type a command…",
  searchCommands: "Search commands",
  noMatchingCommands: "No matching commands.",
  loadingRecording: "Loading recording…",
  cannotPlayRecording: "Pellix can't play this recording.",
  // The editor's command menu.
  menuGroups: { playback: "Playback", edit: "Edit", zoom: "Zoom", cursor: "Cursor", settings: "Settings", panels: "Panels", file: "File" },
  autoZoomFromClicks: "Auto-zoom from clicks",
  speedUpTyping: "Speed up typing",
  removeSilences: "Remove silences",
  removeUms: "Remove “um”s",
  blurAtPlayhead: "Blur an area at the playhead",
  highlightAtPlayhead: "Highlight an area at the playhead",
  cursorLook: (look: string) => `Cursor: ${look}`,
  cursorLooks: { macos: "system", dot: "dot", outline: "ring" },
  turnSwitch: (on: boolean, name: string) => `${on ? "Turn off" : "Turn on"} ${name}`,
  switchNames: {
    clickSounds: "click sounds", cursorLoop: "cursor loop", motionBlur: "motion blur", voiceMode: "voice mode",
    faceTracking: "face tracking", phoneFrame: "phone frame",
  },
  captionsInPreview: (shown: boolean) => `${shown ? "Hide" : "Show"} captions in preview`,
  showPanel: (panel: string) => `Show ${panel}`,
  panelNames: { style: "style", cursor: "cursor", camera: "camera", zoom: "zooms", edit: "smart edits", audio: "audio" },
  exportMenu: "Export…",
  spaceKey: "Space",
  splitKey: "S",
  exportKey: "Ctrl+E",
} as const;
