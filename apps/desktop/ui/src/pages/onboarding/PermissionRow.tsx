import { Check } from "lucide-react";
import { useState } from "react";

import { Button } from "../../components/Button";
import type { PermissionStatus } from "../../ipc";
import { permissionsStore } from "../../stores";
import { permissionControl } from "./choices";
import { StatusBadge } from "./StatusBadge";
import { permissionTexts, texts } from "./texts";

// One permission: what it is for and, on the right, its state or what to do about it. With no
// settings pane to open, the second way shows under the row what makes the permission usable.
export function PermissionRow({ permission }: { permission: PermissionStatus }) {
  const requested = permissionsStore((state) => state.requested);
  const [hintShown, setHintShown] = useState(false);
  const text = permissionTexts[permission.kind];
  const shows = permissionControl(permission, requested);

  const showHow = async () => {
    const opened = await permissionsStore.getState().openSettings(permission.kind);
    if (!opened) setHintShown(true);
  };

  const controls = {
    allowed: <StatusBadge tone="success"><Check size={12} aria-hidden />{texts.allowed}</StatusBadge>,
    askedOnFirstCall: <span className="text-xs text-muted">{texts.askedOnFirstCall}</span>,
    howToAllow: <Button size="sm" variant="secondary" aria-expanded={hintShown} onClick={() => void showHow()}>{texts.howToAllow}</Button>,
    allow: <Button size="sm" variant="primary" onClick={() => void permissionsStore.getState().request(permission.kind)}>{texts.allow}</Button>,
  };

  return (
    <div data-permission={permission.kind} className="border-t border-border px-5 py-3.5 first:border-t-0">
      <div className="flex items-center justify-between gap-6">
        <div className="min-w-0">
          <p className="flex items-center gap-2 text-sm font-medium">
            <span>{text.title}</span>
            {permission.required
              ? <StatusBadge tone="warning">{texts.required}</StatusBadge>
              : <StatusBadge tone="neutral">{texts.optional}</StatusBadge>}
          </p>
          <p className="mt-0.5 text-xs text-muted">{text.reason}</p>
        </div>
        <div className="flex shrink-0 items-center">{controls[shows]}</div>
      </div>
      {hintShown && shows === "howToAllow" && <p role="note" className="mt-2 text-xs leading-relaxed">{text.howToAllow}</p>}
    </div>
  );
}
