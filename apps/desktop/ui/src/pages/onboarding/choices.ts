// What a permission's row offers on its right.

import type { PermissionKind, PermissionStatus } from "../../ipc";

export type PermissionControl = "allowed" | "askedOnFirstCall" | "howToAllow" | "allow";

export function permissionControl(permission: PermissionStatus, requested: readonly PermissionKind[]): PermissionControl {
  if (permission.state === "granted") return "allowed";
  // One app's audio can be checked only while the app plays, so there is nothing to ask for.
  if (permission.kind === "audioCapture") return "askedOnFirstCall";
  if (permission.state === "denied" || permission.state === "restricted" || requested.includes(permission.kind)) return "howToAllow";
  return "allow";
}
