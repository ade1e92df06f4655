import { NotebookPen, Pause, Phone, Play, Square } from "lucide-react";

import { Button } from "../../components/Button";
import { classes } from "../../components/classes";
import { formatDuration } from "../../components/format";
import { commands } from "../../ipc";
import { callsStore, recorderStore } from "../../stores";
import { bannerState } from "./choices";
import { texts } from "./texts";

export const toggleNotes = async () => { await commands.toggleSpeakerNotes(); };

// The running recording: its state and the time of the last status the back end sent (the
// banner keeps no clock of its own), with pause or resume and stop.
export function RecordingBanner() {
  const status = recorderStore((state) => state.status);
  const { pause, resume, stop } = recorderStore.getState();
  const finishing = status.state === "finishing";
  const paused = status.state === "paused";
  return (
    <div role="region" aria-label={texts.recording}
      className="flex items-center justify-between gap-4 rounded-xl border border-record/30 bg-record/[0.08] px-5 py-3.5">
      <div className="flex items-center gap-3">
        <span aria-hidden className={classes("h-2.5 w-2.5 rounded-full",
          status.state === "recording" ? "animate-pulse bg-record" : "bg-muted")} />
        <div>
          <p data-recorder-state className="text-sm font-medium">{bannerState(status.state)}</p>
          <p data-elapsed className="font-mono text-xs tabular-nums text-muted">{formatDuration(status.elapsedMs)}</p>
        </div>
      </div>
      <div className="flex items-center gap-2">
        <Button variant="ghost" size="sm" className="!px-1.5" aria-label={texts.speakerNotes} title={texts.speakerNotes}
          onClick={() => void toggleNotes()}>
          <NotebookPen size={14} />
        </Button>
        {paused
          ? <Button size="sm" disabled={finishing} onClick={() => void resume()}><Play size={14} />{texts.resume}</Button>
          : <Button size="sm" disabled={finishing} onClick={() => void pause()}><Pause size={14} />{texts.pause}</Button>}
        <Button variant="record" size="sm" disabled={finishing} onClick={() => void stop()}>
          <Square size={10} className="fill-current" />{texts.stop}
        </Button>
      </div>
    </div>
  );
}

// A call another app is in, offered for recording: the first one listed.
export function CallBanner() {
  const call = callsStore((state) => state.active[0]);
  const record = callsStore((state) => state.record);
  if (call === undefined) return null;
  return (
    <div role="region" aria-label={texts.callInProgress(call.app)}
      className="flex items-center justify-between gap-4 rounded-xl border border-success/30 bg-success/[0.08] px-5 py-3.5">
      <div className="flex min-w-0 items-center gap-3">
        <Phone size={16} aria-hidden className="shrink-0 text-success" />
        <p className="min-w-0 text-sm">
          <span className="font-medium">{texts.callInProgress(call.app)}</span>
          <span className="text-muted">{texts.recordBothSides}</span>
        </p>
      </div>
      <div className="flex shrink-0 items-center gap-2">
        <Button variant="record" size="sm" onClick={() => void record(call, "audio")}>{texts.recordCall}</Button>
        <Button size="sm" onClick={() => void record(call, "screen")}>{texts.withScreen}</Button>
      </div>
    </div>
  );
}
