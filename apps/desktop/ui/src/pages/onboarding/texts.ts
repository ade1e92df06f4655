// The onboarding page's and the permission list's texts. Texts that would name something only
// macOS has say what is true on Linux: there are no privacy panes to open, so a permission that
// is not granted offers a hint on what makes it usable instead.

import type { PermissionKind } from "../../ipc";

export interface PermissionText {
  title: string;
  reason: string;
  /** What makes the permission usable on Linux, shown under its row on request. */
  howToAllow: string;
}

// In display order.
export const permissionTexts: Record<PermissionKind, PermissionText> = {
  screenRecording: {
    title: "Screen Recording",
    reason: "Capture your display, a window or an area.",
    howToAllow: "Pellix records the screen through X11. Log in to an X11 session (on the login screen, pick a session that is not Wayland), then reopen Pellix.",
  },
  microphone: {
    title: "Microphone",
    reason: "Record your voice next to the screen or call audio.",
    howToAllow: "Pellix records through the audio server. Make sure PulseAudio or PipeWire is running and has an input (a microphone or headset) set as the default, then come back here.",
  },
  audioCapture: {
    title: "App Audio",
    reason: "Record what Slack and other apps play, so both sides of a call are captured on headphones.",
    howToAllow: "Pellix hears an app's sound through the audio server while the app plays.",
  },
  camera: {
    title: "Camera",
    reason: "Add a webcam bubble to your recordings.",
    howToAllow: "Connect a camera that shows up as a video device (/dev/video0 or similar) and make sure you may open it, usually by being in the \"video\" group, then come back here.",
  },
  speechRecognition: {
    title: "Speech Recognition",
    reason: "Transcribe and caption recordings on this computer.",
    howToAllow: "Captions are made by PocketSphinx on this computer. Install a speech model, for example the pocketsphinx-en-us package, then come back here.",
  },
  accessibility: {
    title: "Accessibility",
    reason: "Follow clicks for auto-zoom and the smooth cursor.",
    howToAllow: "Pellix follows clicks through X11. Log in to an X11 session (not Wayland), then reopen Pellix.",
  },
  inputMonitoring: {
    title: "Input Monitoring",
    reason: "Show the keyboard shortcuts you press.",
    howToAllow: "Pellix reads shortcuts through the X Input extension, version 2. Log in to an X11 session (not Wayland), then reopen Pellix.",
  },
};

export const permissionOrder = Object.keys(permissionTexts) as PermissionKind[];

export const texts = {
  required: "Required",
  optional: "Optional",
  allowed: "Allowed",
  askedOnFirstCall: "Asked on first call recording",
  // In place of "Open System Settings": Linux has no privacy panes.
  howToAllow: "How to allow",
  allow: "Allow",

  welcome: "Welcome to Pellix",
  intro: "Pellix records your screen, both sides of your calls (even on headphones) and captions them on this computer. Nothing is uploaded. Allow the permissions below to get started.",
  skipForNow: "Skip for now",
  continue: "Continue",
} as const;
