// Which page the main window shows, and the recording its "recording" and "editor" pages show.

import { create } from "zustand";

import type { RecordingId } from "../ipc";

export type Route = "recorder" | "library" | "settings" | "recording" | "editor";

interface RouteState {
  route: Route;
  recordingId: RecordingId | null;
  navigate(route: Route): void;
  openRecording(id: RecordingId): void;
}

export const routeStore = create<RouteState>()((set) => ({
  route: "recorder",
  recordingId: null,
  navigate: (route) => set({ route }),
  openRecording: (id) => set({ route: "recording", recordingId: id }),
}));
