import { Film, Folder, Phone, Play, Trash2 } from "lucide-react";
import { useState } from "react";

import { bundleFileUrl, commands, type CommandError, type RecordingMeta, type Result } from "../ipc";
import { routeStore, showError } from "../stores";
import { strings } from "../strings";
import { Button } from "./Button";
import { Card } from "./Card";
import { formatDateTime, formatDuration } from "./format";
import { SnippetText } from "./SnippetText";

function reportFailure(result: Result<null, CommandError>) {
  if (result.status === "error") showError(result.error.message);
}

// Reveals the recording's bundle in the file manager.
export async function revealRecording(recording: RecordingMeta) {
  reportFailure(await commands.revealRecording(recording.id));
}

// Moves the recording to the trash once the user said yes; the library follows from the back
// end's library-changed event. The title is the user's own text, and the dialog shows it as such.
export async function deleteRecordingAsked(recording: RecordingMeta, confirm: (text: string) => boolean = (text) => window.confirm(text)) {
  if (!confirm(strings.confirmMoveToTrash(recording.title))) return;
  reportFailure(await commands.deleteRecording(recording.id));
}

function Picture({ recording }: { recording: RecordingMeta }) {
  const [failed, setFailed] = useState(false);
  // A call has no picture of its own, whatever its bundle holds.
  if (recording.kind === "call" || failed) {
    const Icon = recording.kind === "call" ? Phone : Film;
    return <Icon size={32} data-icon={recording.kind === "call" ? "phone" : "film"} className="text-muted" />;
  }
  return (
    <img
      src={bundleFileUrl(recording.bundlePath, "thumbnail.jpg")}
      alt=""
      decoding="async"
      draggable={false}
      onError={() => setFailed(true)}
      className="absolute inset-0 h-full w-full object-cover"
    />
  );
}

export interface RecordingCardProps {
  recording: RecordingMeta;
  snippet?: string | null;
}

export function RecordingCard({ recording, snippet }: RecordingCardProps) {
  const openRecording = routeStore((state) => state.openRecording);
  return (
    <Card className="group overflow-hidden">
      <button
        type="button"
        aria-label={strings.openRecording(recording.title)}
        onClick={() => openRecording(recording.id)}
        className="relative flex aspect-video w-full items-center justify-center bg-surface-2 focus:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-accent"
      >
        <Picture key={recording.bundlePath} recording={recording} />
        <span aria-hidden className="absolute inset-0 flex items-center justify-center bg-black/30 opacity-0 transition-opacity group-hover:opacity-100">
          <Play size={36} className="fill-white text-white" />
        </span>
        <span className="absolute bottom-2 right-2 rounded bg-black/60 px-1.5 py-0.5 font-mono text-[11px] text-white">
          {formatDuration(recording.durationMs)}
        </span>
      </button>
      <div className="flex items-start gap-2 p-3">
        <div className="min-w-0 flex-1">
          <p className="truncate text-sm font-medium">{recording.title}</p>
          <p className="text-xs text-muted">{formatDateTime(recording.createdAt)}</p>
          {snippet ? <div className="mt-1"><SnippetText text={snippet} /></div> : null}
        </div>
        <Button variant="ghost" size="sm" className="!px-1.5" aria-label={strings.showInFileManager} title={strings.showInFileManager}
          onClick={() => void revealRecording(recording)}>
          <Folder size={14} />
        </Button>
        <Button variant="ghost" size="sm" className="!px-1.5" aria-label={strings.moveToTrash} title={strings.moveToTrash}
          onClick={() => void deleteRecordingAsked(recording)}>
          <Trash2 size={14} />
        </Button>
      </div>
    </Card>
  );
}
