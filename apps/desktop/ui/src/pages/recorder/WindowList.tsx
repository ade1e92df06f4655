import { Search } from "lucide-react";
import { useRef, useState } from "react";

import { focusRing } from "../../components/Button";
import { Button } from "../../components/Button";
import { classes } from "../../components/classes";
import { commands, type WindowInfo } from "../../ipc";
import { recorderStore, showError, toastStore } from "../../stores";
import { matchingWindows, sizeText, windowSizePresets, type SizePreset } from "./choices";
import { texts } from "./texts";

/** Resizes the window to the preset, lists the targets again and says how it went. */
export async function resizeToPreset(windowId: number, preset: SizePreset) {
  const result = await commands.resizeWindow(windowId, preset.width, preset.height);
  if (result.status === "error") {
    showError(result.error.message);
    return;
  }
  await recorderStore.getState().loadTargets();
  toastStore.getState().show(texts.windowResized(preset.width, preset.height), "info");
}

function WindowSizePresets({ windowId }: { windowId: number }) {
  const [busy, setBusy] = useState(false);
  // A second press before the re-render that disables the buttons must not resize again.
  const running = useRef(false);
  const press = async (preset: SizePreset) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await resizeToPreset(windowId, preset);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return (
    <div className="border-t border-border px-5 py-3.5">
      <p className="mb-2 text-xs font-medium text-muted">{texts.resizeCaption}</p>
      <div className="flex flex-wrap gap-2">
        {windowSizePresets.map((preset) => (
          <Button key={preset.label} size="sm" disabled={busy} title={texts.presetTooltip(preset.width, preset.height)}
            onClick={() => void press(preset)}>
            {preset.label} <span className="text-muted">{sizeText(preset.width, preset.height)}</span>
          </Button>
        ))}
      </div>
    </div>
  );
}

function WindowEntry({ window, chosen }: { window: WindowInfo; chosen: boolean }) {
  const select = recorderStore((state) => state.select);
  return (
    <button
      type="button"
      aria-pressed={chosen}
      onClick={() => select({ windowId: window.id })}
      className={classes("flex w-full items-center gap-3 rounded-lg px-3 py-2 text-left text-sm", focusRing,
        chosen ? "bg-accent/[0.12] text-accent" : "hover:bg-surface-2")}
    >
      <span className="min-w-0 flex-1 truncate">
        <span className="font-medium">{window.appName}</span>
        {" — "}
        <span className={chosen ? undefined : "text-muted"}>{window.title}</span>
      </span>
      <span className="shrink-0 text-xs text-muted">{sizeText(window.width, window.height)}</span>
    </button>
  );
}

export function WindowList({ windows }: { windows: readonly WindowInfo[] }) {
  const [search, setSearch] = useState("");
  const windowId = recorderStore((state) => state.windowId);
  const shown = matchingWindows(windows, search);
  return (
    <>
      <div className="px-5 py-3.5">
        <label className="relative block">
          <Search size={14} aria-hidden className="absolute left-2.5 top-1/2 -translate-y-1/2 text-muted" />
          <input
            type="search"
            placeholder={texts.searchWindows}
            aria-label={texts.searchWindows}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            className={classes("h-8 w-full rounded-lg border border-border bg-surface pl-8 pr-2 text-sm", focusRing)}
          />
        </label>
        <div data-window-list className="mt-2 max-h-64 overflow-y-auto">
          {shown.length === 0
            ? <p className="py-6 text-center text-xs text-muted">{texts.noWindows}</p>
            : shown.map((window) => <WindowEntry key={window.id} window={window} chosen={window.id === windowId} />)}
        </div>
      </div>
      {windowId !== null && windows.some((window) => window.id === windowId) && <WindowSizePresets windowId={windowId} />}
    </>
  );
}
