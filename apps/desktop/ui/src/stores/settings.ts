// The user's settings as the main window shows and edits them. Every change sends the whole
// settings; saves go out one after another, each applying its own change to the settings the
// back end last confirmed. So a failed save puts back the last saved settings (with the changes
// still waiting on top), and never hides a later change that was saved. Settings another window
// saved are read again when the back end says they changed and no save of ours is waiting.

import { create } from "zustand";

import { commands, type AppInfo, type AppSettings } from "../ipc";

export type SettingsChange = (settings: AppSettings) => void;

interface SettingsState {
  settings: AppSettings | null;
  info: AppInfo | null;
  error: string | null;
  load(): Promise<void>;
  update(change: SettingsChange): Promise<void>;
  /** The back end's word that settings changed somewhere. */
  reloadIfIdle(): Promise<void>;
}

// The settings as last confirmed by the back end, and the changes not yet answered, oldest first.
let confirmed: AppSettings | null = null;
const waiting: SettingsChange[] = [];
let queue: Promise<void> = Promise.resolve();

function withWaiting(base: AppSettings): AppSettings {
  const shown = structuredClone(base);
  for (const change of waiting) change(shown);
  return shown;
}

async function freshInfo(): Promise<AppInfo | null> {
  try {
    return await commands.appInfo();
  } catch {
    return null;
  }
}

export const settingsStore = create<SettingsState>()((set, get) => ({
  settings: null,
  info: null,
  error: null,
  async load() {
    const [settings, info] = await Promise.allSettled([commands.getSettings(), commands.appInfo()]);
    if (settings.status === "fulfilled") {
      confirmed = settings.value;
      set({ settings: withWaiting(confirmed), error: null });
    }
    if (info.status === "fulfilled") set({ info: info.value });
  },
  update(change) {
    const current = get().settings;
    if (current === null) return Promise.resolve();
    const shown = structuredClone(current);
    change(shown);
    set({ settings: shown });
    waiting.push(change);
    const save = async () => {
      const base = confirmed ?? current;
      const copy = structuredClone(base);
      change(copy);
      let result;
      try {
        result = await commands.updateSettings(copy);
      } catch (error) {
        result = { status: "error" as const, error: { message: error instanceof Error ? error.message : String(error) } };
      }
      waiting.shift();
      if (result.status === "ok") {
        confirmed = result.data;
        set({ settings: withWaiting(confirmed), error: null });
        const info = await freshInfo();
        if (info) set({ info });
      } else {
        set({ settings: withWaiting(base), error: result.error.message });
      }
    };
    queue = queue.then(save);
    return queue;
  },
  async reloadIfIdle() {
    if (waiting.length > 0 || get().settings === null) return;
    try {
      confirmed = await commands.getSettings();
    } catch {
      return;
    }
    set({ settings: withWaiting(confirmed) });
  },
}));
