// The privacy permissions Pellix uses and what the user asked for in this window.

import { create } from "zustand";

import { commands, type PermissionKind, type PermissionStatus } from "../ipc";

interface PermissionsState {
  permissions: PermissionStatus[];
  requested: PermissionKind[];
  error: string | null;
  refresh(): Promise<void>;
  request(kind: PermissionKind): Promise<void>;
  /** True when a settings pane for the kind was opened. */
  openSettings(kind: PermissionKind): Promise<boolean>;
}

export const permissionsStore = create<PermissionsState>()((set, get) => ({
  permissions: [],
  requested: [],
  error: null,
  async refresh() {
    try {
      set({ permissions: await commands.listPermissions() });
    } catch {
      // A refused value command leaves the last list.
    }
  },
  async request(kind) {
    if (!get().requested.includes(kind)) set({ requested: [...get().requested, kind] });
    try {
      const result = await commands.requestPermission(kind);
      set({ error: result.status === "ok" ? null : result.error.message });
    } finally {
      await get().refresh();
    }
  },
  async openSettings(kind) {
    try {
      return await commands.openPermissionSettings(kind);
    } catch {
      return false;
    }
  },
}));

/** True when the list is not empty and every required permission is granted. */
export function requiredPermissionsGranted(list: readonly PermissionStatus[]): boolean {
  return list.length > 0 && list.every((entry) => !entry.required || entry.state === "granted");
}
