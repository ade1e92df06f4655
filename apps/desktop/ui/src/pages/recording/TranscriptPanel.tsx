import { FileText, Loader2, Search } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { Button, focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import { formatDuration } from "../../components/format";
import type { RecordingKind, TranscriptSegment } from "../../ipc";
import { transcriptStore } from "../../stores";
import { currentSegment, matchingSegments, scrollToShow, speakerLabel } from "./recording";
import { texts } from "./texts";

function Transcribing({ progress }: { progress: number }) {
  const percent = Math.round(Math.min(1, Math.max(0, progress)) * 100);
  return (
    <div data-transcript-state="transcribing" className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center">
      <Loader2 size={24} className="animate-spin text-accent" aria-hidden />
      <p className="text-sm font-medium">{texts.transcribing}</p>
      <div role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}
        className="h-1.5 w-48 overflow-hidden rounded-full bg-surface-2">
        <div data-progress-fill className="h-full rounded-full bg-accent transition-[width]" style={{ width: `${percent}%` }} />
      </div>
      <p className="text-xs text-muted">{texts.transcribingProgress(percent)}</p>
    </div>
  );
}

function NoTranscript({ error }: { error: string | null }) {
  return (
    <div data-transcript-state="none" className="flex h-full flex-col items-center justify-center gap-2 p-6 text-center">
      <FileText size={28} className="text-muted" aria-hidden />
      <p className="text-sm font-medium">{texts.noTranscriptYet}</p>
      <p className="text-xs text-muted">{texts.transcribesHere}</p>
      {error !== null && <p className="text-xs text-record">{error}</p>}
      <Button variant="primary" size="sm" className="mt-2" onClick={() => void transcriptStore.getState().transcribe()}>
        {texts.transcribe}
      </Button>
    </div>
  );
}

// A segment's text can be selected, unlike the rest of the interface, so the segment is not a
// <button> (whose text engines do not let a drag select); a press that ends a selection inside
// it does not seek.
function Segment({ segment, kind, current, onSeek }: { segment: TranscriptSegment; kind: RecordingKind; current: boolean; onSeek(ms: number): void }) {
  const press = (event: { currentTarget: HTMLElement }) => {
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed && event.currentTarget.contains(selection.anchorNode)) return;
    onSeek(segment.startMs);
  };
  return (
    <div
      role="button"
      tabIndex={0}
      data-segment
      data-current={current || undefined}
      onClick={press}
      onKeyDown={(event) => {
        if (event.key !== "Enter" && event.key !== " ") return;
        event.preventDefault();
        onSeek(segment.startMs);
      }}
      className={classes("block w-full cursor-pointer rounded-lg px-3 py-2 text-left", focusRing, current ? "bg-accent/10" : "hover:bg-surface-2")}
    >
      <span className="flex items-baseline gap-2 text-[11px]">
        <span className={classes("font-semibold", segment.speaker === "you" ? "text-accent" : "text-success")}>{speakerLabel(segment.speaker, kind)}</span>
        <span className="font-mono tabular-nums text-muted">{formatDuration(segment.startMs)}</span>
      </span>
      <span data-segment-text className="mt-0.5 block cursor-text select-text text-sm leading-relaxed">{segment.text}</span>
    </div>
  );
}

export interface TranscriptPanelProps {
  kind: RecordingKind;
  timeMs: number;
  onSeek(ms: number): void;
}

export function TranscriptPanel({ kind, timeMs, onSeek }: TranscriptPanelProps) {
  const transcript = transcriptStore((state) => state.transcript);
  const progress = transcriptStore((state) => state.progress);
  const error = transcriptStore((state) => state.error);
  const [search, setSearch] = useState("");
  const list = useRef<HTMLDivElement>(null);

  const segments = transcript?.segments ?? [];
  const listed = matchingSegments(segments, search);
  const current = currentSegment(listed, timeMs);
  const currentIndex = current === null ? -1 : listed.indexOf(current);

  useEffect(() => {
    const box = list.current;
    const item = currentIndex < 0 ? null : box?.querySelectorAll<HTMLElement>("[data-segment]")[currentIndex];
    if (!box || !item) return;
    const top = scrollToShow(box.scrollTop, box.clientHeight, item.offsetTop, item.offsetHeight);
    if (top !== null) box.scrollTo({ top, behavior: "smooth" });
  }, [currentIndex]);

  if (progress !== null) return <Transcribing progress={progress} />;
  if (transcript === null) return <NoTranscript error={error} />;
  return (
    <div data-transcript-state="present" className="flex h-full min-h-0 flex-col">
      <div className="border-b border-border p-3">
        <label className="relative block">
          <Search size={14} aria-hidden className="pointer-events-none absolute left-2.5 top-1/2 -translate-y-1/2 text-muted" />
          <input type="search" value={search} onChange={(event) => setSearch(event.target.value)}
            placeholder={texts.searchTranscript} aria-label={texts.searchTranscript}
            className={classes("h-8 w-full rounded-lg border border-border bg-surface pl-8 pr-2 text-sm", focusRing)} />
        </label>
      </div>
      <div ref={list} data-transcript-list className="relative min-h-0 flex-1 overflow-y-auto p-2">
        {listed.length === 0
          ? <p className="p-4 text-center text-sm text-muted">{segments.length === 0 ? texts.noSpeech : texts.noMatches}</p>
          : listed.map((segment, index) => (
            <Segment key={`${segment.startMs}-${index}`} segment={segment} kind={kind} current={index === currentIndex} onSeek={onSeek} />
          ))}
      </div>
      <div className="flex items-center justify-between border-t border-border px-3 py-2 text-[11px] text-muted">
        <span>{texts.lines(segments.length)}</span>
        <button type="button" className={classes("hover:text-fg", focusRing)} onClick={() => void transcriptStore.getState().transcribe()}>
          {texts.transcribeAgain}
        </button>
      </div>
    </div>
  );
}
