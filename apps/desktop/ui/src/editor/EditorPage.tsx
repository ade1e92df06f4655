// The page on which one recording is edited: the header with the save state and the export
// button, the preview, the timeline, and the command menu over them. It opens the route's
// recording in the document store and handles the editor's keys while it is shown.

import { ArrowLeft, Check, Download, Loader2 } from "lucide-react";
import { useEffect } from "react";

import { Button } from "../components/Button";
import { routeStore, showError } from "../stores";
import { strings } from "../strings";
import { ExportSheet } from "./export/ExportSheet";
import { useExportProgress } from "./export/exportStore";
import { exportSheet } from "./exportSheet";
import { Inspector } from "./inspector/Inspector";
import { CommandMenu } from "./menu/CommandMenu";
import { PreviewPane } from "./preview/PreviewPane";
import { editorStore, editorUiStore } from "./store";
import { Timeline } from "./timeline/Timeline";

const fields = "input, select, textarea, [contenteditable=''], [contenteditable='true']";

/** What a key pressed anywhere in the window does on the editor page. */
export function onEditorKey(event: KeyboardEvent) {
  const ui = editorUiStore.getState();
  const command = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (command && key === "k") {
    event.preventDefault();
    ui.setCommandMenu(!ui.commandMenu);
    return;
  }
  if (command && key === "e") {
    event.preventDefault();
    // The sheet opens alone, never over the menu.
    ui.setCommandMenu(false);
    exportSheet.show();
    return;
  }
  const target = event.target instanceof Element ? event.target : null;
  if (ui.commandMenu || target?.closest(fields) || exportSheet.isOpen()) return;
  if (command || event.altKey) return;
  const editor = editorStore.getState();
  if (event.key === " ") {
    event.preventDefault();
    editor.setPlaying(!editor.playing);
  } else if (event.key === "s") {
    editor.splitAtPlayhead();
  } else if (event.key === "Backspace" || event.key === "Delete") {
    editor.deleteSelection();
  }
}

function SaveState() {
  const saving = editorStore((state) => state.saving);
  const unsaved = editorStore((state) => state.unsaved);
  if (saving) {
    return <span data-save-state className="flex items-center gap-1.5 text-xs text-muted"><Loader2 size={12} aria-hidden className="animate-spin" />{strings.saving}</span>;
  }
  if (unsaved) return <span data-save-state className="text-xs text-record">{strings.notSaved}</span>;
  return <span data-save-state className="flex items-center gap-1.5 text-xs text-muted"><Check size={12} aria-hidden />{strings.saved}</span>;
}

function ExportButton({ id }: { id: string }) {
  const progress = useExportProgress(id);
  return (
    <Button variant="primary" size="sm" onClick={() => exportSheet.show()}>
      {progress === null
        ? <><Download size={14} aria-hidden />{strings.exportButton}</>
        : <><Loader2 size={14} aria-hidden className="animate-spin-stepped" />{strings.exportingPercent(Math.round(progress * 100))}</>}
    </Button>
  );
}

export function EditorPage() {
  const recordingId = routeStore((state) => state.recordingId);
  const recording = editorStore((state) => state.recording);
  const project = editorStore((state) => state.project);
  const id = editorStore((state) => state.id);

  useEffect(() => {
    if (recordingId === null) return;
    editorStore.getState().load(recordingId).catch((failure: Error) => {
      showError(failure.message);
      routeStore.getState().navigate("library");
    });
  }, [recordingId]);

  // Edits made just before leaving are written at once rather than left to a timer: on leaving
  // the page, and when the window's page goes away.
  useEffect(() => {
    const flush = () => void editorStore.getState().flush();
    window.addEventListener("keydown", onEditorKey);
    window.addEventListener("pagehide", flush);
    return () => {
      window.removeEventListener("keydown", onEditorKey);
      window.removeEventListener("pagehide", flush);
      editorUiStore.getState().setCommandMenu(false);
      flush();
    };
  }, []);

  if (!recording || !project || id !== recordingId) {
    return <div data-page="editor" className="flex h-full items-center justify-center text-sm text-muted">{strings.openingEditor}</div>;
  }
  return (
    <div data-page="editor" className="flex h-full flex-col">
      <header data-pellix-drag-region className="flex items-center gap-3 border-b border-border px-4 pb-2 pt-7">
        <Button variant="ghost" size="sm" aria-label={strings.backToRecording}
          onClick={() => routeStore.getState().openRecording(recording.id)}>
          <ArrowLeft size={16} aria-hidden />
        </Button>
        <h1 data-pellix-drag-region className="min-w-0 flex-1 truncate text-sm font-semibold">{recording.title}</h1>
        <SaveState />
        <ExportButton id={recording.id} />
      </header>
      <div className="flex min-h-0 flex-1">
        <div data-preview-area className="min-w-0 flex-1 bg-surface-2/50">
          <PreviewPane recording={recording} />
        </div>
        <Inspector />
      </div>
      <Timeline />
      <ExportSheet />
      <CommandMenu />
    </div>
  );
}

// The end-to-end tests drive the editor as the recording page will (a route and an id) and read
// its state, from Chromium and through the shell's /test/eval alike.
declare global {
  interface Window {
    __pellixEditor?: { routeStore: typeof routeStore; editorStore: typeof editorStore; editorUiStore: typeof editorUiStore };
  }
}
if (typeof window !== "undefined") window.__pellixEditor = { routeStore, editorStore, editorUiStore };
