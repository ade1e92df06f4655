// The settings page's texts. Texts that would name something only macOS has (this Mac, Finder,
// Apple's engines, the ⌘ ⌃ ⌥ symbols, a System Settings path) say what is true on Linux.

import type { UpdateStatus } from "../../ipc";

// The product website's domain, where the feedback forms are.
export const website = "pellix.app";

export const texts = {
  title: "Settings",

  storage: "Storage",
  storageDescription: "Recordings never leave this computer.",
  recordingsFolder: "Recordings folder",
  showInFileManager: "Show in file manager",

  recording: "Recording",
  frameRate: "Frame rate",
  countdown: "Countdown",
  countdownDescription: "Seconds before recording starts.",
  smoothCursor: "Smooth cursor & auto-zoom",
  smoothCursorDescription: "Records the cursor separately so the editor can smooth it, resize it and zoom in on your clicks.",
  smoothCursorSwitch: "Smooth cursor and auto-zoom",
  shortcuts: "Show keyboard shortcuts",
  shortcutsDescription: "Records Super, Ctrl and Alt shortcuts (never ordinary typing) for the on-screen keys overlay. Needs Input Monitoring.",
  hideIcons: "Hide desktop icons",
  hideIconsDescription: "Leaves the files and folders on your desktop out of screen and area recordings. They stay on your desktop.",
  echo: "Remove speaker echo",
  echoDescription: "For calls on speakers: new recordings take the call audio your mic picked up back out when you export. You can change it per recording in the editor.",

  calls: "Calls",
  detectCalls: "Detect calls",
  detectCallsDescription: "Offer to record when a call starts in any app: Google Meet, Zoom, Teams, Slack, FaceTime and more. Detection runs on this computer by watching which apps use the microphone.",
  consent: "I'll get consent",
  consentDescription: "Many places require everyone on a call to agree before it is recorded.",
  consentSwitch: "Acknowledge recording consent",

  captions: "Transcripts & captions",
  captionsDescription: "Transcribed and translated on this computer with PocketSphinx and Apertium. Nothing is uploaded.",
  autoTranscribe: "Transcribe automatically",
  autoTranscribeDescription: "Start transcribing as soon as a recording is saved.",
  spokenLanguage: "Spoken language",
  downloadsOnFirstUse: "Downloads automatically the first time it's used.",
  readyOffline: "Ready to use offline.",
  installedMark: " ✓",
  translateTo: "Also translate captions to",
  translateToDescription: "Each language needs its Apertium package, for example apertium-eng-spa.",
  addLanguage: "Add language…",
  removeLanguage: (name: string) => `Remove ${name}`,

  updates: "Updates",
  softwareUpdate: "Software update",
  restartToUpdate: "Restart to update",
  install: (version: string) => `Install ${version}`,
  checkNow: "Check now",
  autoInstall: "Install updates automatically",
  autoInstallDescription: "Downloads in the background. Nothing changes until you restart Pellix.",

  feedback: "Feedback",

  permissions: "Permissions",
  footer: (version: string, bridgeVersion: string) => `Pellix ${version} · ${bridgeVersion}`,
  showLogs: "Show logs",
} as const;

export const feedbackRows = [
  { title: "Request a feature", description: "Tell us what Pellix should do next.", button: "Request", page: "feature" },
  { title: "Send feedback or report a bug", description: `Opens a short form on ${website}. Your recordings are never sent.`, button: "Send feedback", page: "feedback" },
  { title: "Write a review", description: "A few words on how Pellix works for you.", button: "Review", page: "review" },
] as const;

export function updateStatusText(status: UpdateStatus): string {
  switch (status.state) {
    case "disabled":
      return "This build doesn't check for updates.";
    case "checking":
      return "Checking…";
    case "upToDate":
      return "Pellix is up to date.";
    case "available":
      return `Pellix ${status.version} is available.`;
    case "downloading": {
      const progress = status.progress;
      const percent = typeof progress === "number" && Number.isFinite(progress) ? ` ${Math.round(progress * 100)}%` : "";
      return `Downloading Pellix ${status.version}…${percent}`;
    }
    case "ready":
      return `Pellix ${status.version} is installed. Restart to use it.`;
    case "failed":
      return status.message;
    default:
      return "Checks every few hours. Updates are signed and verified before they install.";
  }
}
