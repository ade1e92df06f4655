// Calls in progress that Pellix may record.

import { create } from "zustand";

import { commands, type ActiveCall, type CallRecordingMode } from "../ipc";
import { showError } from "./toasts";

interface CallsState {
  active: ActiveCall[];
  refresh(): Promise<void>;
  record(call: ActiveCall, mode: CallRecordingMode): Promise<void>;
}

export const callsStore = create<CallsState>()((set) => ({
  active: [],
  async refresh() {
    try {
      set({ active: await commands.activeCalls() });
    } catch {
      // A refused value command leaves the last list.
    }
  },
  async record(call, mode) {
    const result = await commands.recordCall(call.bundleId, mode);
    if (result.status === "error") showError(result.error.message);
  },
}));
