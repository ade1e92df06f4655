// The editor's export dialog: the settings form with its destination presets, the progress of
// the running export, and the finished file with open, show and copy. It is drawn over the page
// while the export store says it is open; closing it never stops the export.

import { Check, Copy, FolderOpen, Loader2, Play, X } from "lucide-react";
import { useEffect, type MouseEvent, type ReactNode } from "react";

import { Button } from "../../components/Button";
import { classes } from "../../components/classes";
import { ToggleSwitch } from "../../components/ToggleSwitch";
import type { CommandError, ExportSettings, RecordingId, Result } from "../../ipc";
import { commands } from "../../ipc";
import { languageName, showError, toastStore } from "../../stores";
import { editorStore } from "../store";
import { exportStore } from "./exportStore";
import { exportStrings as text } from "./exportStrings";
import {
  formatOptions, frameRateOptions, matchingPreset, presets, qualityOptions, resolutionOptions, settingsToSend, type Option,
} from "./presets";
import { sheetSettings } from "./sheetSettings";

export function ExportSheet() {
  const open = exportStore((state) => state.open);
  const exporting = exportStore((state) => state.phase === "exporting");
  const recordingId = editorStore((state) => state.recording?.id ?? null);
  const prepared = sheetSettings((state) => state.settings !== null && state.documentId === recordingId);

  useEffect(() => {
    if (open && recordingId !== null) void sheetSettings.getState().prepare(recordingId);
  }, [open, recordingId]);
  // The sheet and its settings are the page's: leaving it closes the one and forgets the other
  // (the export goes on, and a finish says so in a toast).
  useEffect(() => () => {
    exportStore.getState().close();
    sheetSettings.getState().forget();
  }, []);

  if (!open || recordingId === null || !prepared) return null;
  const close = () => exportStore.getState().close();
  const onVeil = (event: MouseEvent) => {
    if (event.target === event.currentTarget && !exporting) close();
  };
  return (
    <div data-export-veil className="fixed inset-0 z-40 flex items-center justify-center bg-black/40" onMouseDown={onVeil}>
      <div role="dialog" aria-modal="true" aria-labelledby="export-heading"
        className="flex max-h-[92vh] w-[440px] max-w-[95vw] flex-col overflow-hidden rounded-xl border border-border bg-panel shadow-2xl">
        <div className="flex items-center justify-between border-b border-border px-5 py-3">
          <h2 id="export-heading" className="text-sm font-semibold">{text.heading}</h2>
          <Button variant="ghost" size="sm" aria-label={text.close} onClick={close}><X size={16} aria-hidden /></Button>
        </div>
        <div className="overflow-y-auto px-5 py-4">
          <SheetBody recordingId={recordingId} />
        </div>
      </div>
    </div>
  );
}

function SheetBody({ recordingId }: { recordingId: RecordingId }) {
  const phase = exportStore((state) => state.phase);
  const path = exportStore((state) => state.path);
  if (phase === "exporting") return <Progress />;
  if (phase === "done" && path !== null) return <Exported path={path} />;
  return <SettingsForm recordingId={recordingId} />;
}

function Progress() {
  const percent = exportStore((state) => Math.round(state.progress * 100));
  return (
    <div data-export-state="exporting" className="flex flex-col items-center gap-3 py-6 text-center">
      <Loader2 size={28} aria-hidden className="animate-spin-stepped text-accent" />
      <p data-export-progress className="text-sm font-medium">{text.exporting(percent)}</p>
      <div className="h-[6px] w-[16rem] overflow-hidden rounded-full bg-surface-2" role="progressbar" aria-valuemin={0}
        aria-valuemax={100} aria-valuenow={percent}>
        <div className="h-full rounded-full bg-accent" style={{ width: `${percent}%` }} />
      </div>
      <p className="text-xs text-muted">{text.renderedHere}</p>
      {/* The second click of a double click on "Export" lands on this view: it cancels nothing. */}
      <Button size="sm" onClick={(event) => { if (event.detail <= 1) void exportStore.getState().cancel(); }}>{text.cancel}</Button>
    </div>
  );
}

async function handOn(action: Promise<Result<null, CommandError>>, done?: () => void) {
  let result: Result<null, CommandError>;
  try {
    result = await action;
  } catch (rejected) {
    result = { status: "error", error: { message: rejected instanceof Error ? rejected.message : String(rejected) } };
  }
  if (result.status === "error") showError(result.error.message);
  else done?.();
}

function Exported({ path }: { path: string }) {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return (
    <div data-export-state="done" className="flex flex-col items-center gap-3 py-6 text-center">
      <Check size={28} aria-hidden className="text-success" />
      <p className="text-sm font-medium">{text.exported}</p>
      <p data-export-file title={path} className="max-w-full truncate text-xs text-muted">{name}</p>
      <div className="flex gap-2">
        <Button variant="primary" size="sm" onClick={() => void handOn(commands.openExport(path))}>
          <Play size={14} aria-hidden />{text.open}
        </Button>
        <Button size="sm" onClick={() => void handOn(commands.revealExport(path))}>
          <FolderOpen size={14} aria-hidden />{text.showInFileManager}
        </Button>
        <Button size="sm" onClick={() => void handOn(commands.copyExport(path), () => toastStore.getState().show(text.copied, "info"))}>
          <Copy size={14} aria-hidden />{text.copy}
        </Button>
      </div>
      <Button variant="ghost" size="sm" onClick={() => exportStore.getState().again()}>{text.exportAgain}</Button>
    </div>
  );
}

function Label({ children }: { children: ReactNode }) {
  return <p className="mb-1.5 text-xs text-muted">{children}</p>;
}

function OptionRow<T extends string | number>({ label, options, value, onChoose }: {
  label: string; options: readonly Option<T>[]; value: T; onChoose: (value: T) => void;
}) {
  return (
    <div data-export-row={label}>
      <Label>{label}</Label>
      <div role="group" aria-label={label} className="flex gap-1.5">
        {options.map((option) => (
          <button key={option.value} type="button" title={option.hint} aria-pressed={option.value === value}
            onClick={() => onChoose(option.value)}
            className={classes("flex min-w-0 flex-1 flex-col items-center rounded-lg border px-2 py-1.5 text-xs font-medium",
              option.value === value ? "border-accent bg-accent/10 text-accent" : "border-border text-fg hover:bg-surface-2")}>
            <span>{option.label}</span>
            {option.hint !== undefined && <span className="text-[10px] font-normal opacity-75">{option.hint}</span>}
          </button>
        ))}
      </div>
    </div>
  );
}

function SettingsForm({ recordingId }: { recordingId: RecordingId }) {
  const settings = sheetSettings((state) => state.settings) as ExportSettings;
  const languages = sheetSettings((state) => state.languages);
  const chosen = sheetSettings((state) => state.chosen);
  const aspect = editorStore((state) => state.project?.style.aspect);
  const error = exportStore((state) => state.error);
  const sheet = sheetSettings.getState();
  const matching = matchingPreset(settings, aspect, chosen);
  const gif = settings.format === "gif";
  const start = () => void exportStore.getState().start(recordingId, settingsToSend(settings, languages));

  return (
    <div data-export-state="form" className="flex flex-col gap-4">
      <div>
        <Label>{text.for}</Label>
        <div data-export-presets role="group" aria-label={text.for} className="grid grid-cols-4 gap-1.5">
          {presets.map((preset) => (
            <button key={preset.id} type="button" title={preset.tooltip} aria-pressed={preset === matching}
              onClick={() => sheet.choose(preset)}
              className={classes("rounded-lg border px-1.5 py-2 text-xs font-medium",
                preset === matching ? "border-accent bg-accent/10 text-accent" : "border-border text-fg hover:bg-surface-2")}>
              {preset.label}
            </button>
          ))}
        </div>
        <p data-export-hint className="mt-1.5 text-xs text-muted">
          {matching ? matching.tooltip : text.customSettings}
          {matching?.aspect !== undefined && matching.aspect !== "wide" && text.switchesToVertical}
        </p>
      </div>
      <OptionRow label={text.format} options={formatOptions} value={settings.format} onChoose={(format) => sheet.change({ format })} />
      <OptionRow label={text.resolution} options={resolutionOptions} value={settings.resolution}
        onChoose={(resolution) => sheet.change({ resolution })} />
      {!gif && <OptionRow label={text.frameRate} options={frameRateOptions} value={settings.fps} onChoose={(fps) => sheet.change({ fps })} />}
      {!gif && <OptionRow label={text.quality} options={qualityOptions} value={settings.quality} onChoose={(quality) => sheet.change({ quality })} />}
      <div>
        <Label>{text.captions}</Label>
        <select aria-label={text.captions} value={settings.burnInCaptions ?? ""}
          onChange={(event) => sheet.change({ burnInCaptions: event.target.value === "" ? null : event.target.value })}
          className="h-8 w-full rounded-lg border border-border bg-surface px-2 text-xs text-fg">
          <option value="">{text.noCaptions}</option>
          {languages.map((code) => <option key={code} value={code}>{text.burnIn(languageName(code))}</option>)}
        </select>
        {languages.length === 0 && <p className="mt-1.5 text-xs text-muted">{text.transcribeForCaptions}</p>}
      </div>
      {!gif && languages.length > 0 && (
        <div data-export-row="captionFiles" className="flex items-center justify-between gap-3">
          <span className="text-xs">{text.captionFilesRow}</span>
          <ToggleSwitch label={text.captionFilesSwitch} checked={settings.captionFiles}
            onChange={(captionFiles) => sheet.change({ captionFiles })} />
        </div>
      )}
      {error !== null && <p data-export-error className="text-xs text-record">{error}</p>}
      <Button variant="primary" className="w-full" autoFocus onClick={start}>{text.start(settings.format)}</Button>
      <p className="text-center text-xs text-muted">{text.savedTo}</p>
    </div>
  );
}
