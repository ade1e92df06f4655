// The strip along the bottom of the editor: the transport row, the kept parts with the cuts
// between them, the zoom regions, and the playhead. Drags follow the pointer anywhere in the
// window and re-apply their edit from the values at the press on every move.

import { Pause, Play, Plus, Scissors, Trash2, ZoomIn } from "lucide-react";
import { memo, useMemo, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from "react";

import { Button } from "../../components/Button";
import { classes } from "../../components/classes";
import { formatDuration } from "../../components/format";
import type { ClipSegment, EditorProject } from "../../ipc";
import { strings } from "../../strings";
import { editorStore, outputDuration, outputTimeAt, speedOf } from "../store";
import { moveZoom, resizeZoomEnd, resizeZoomStart, trimEnd, trimStart } from "./drags";

export const offeredSpeeds = [0.5, 1, 1.5, 2, 4, 8] as const;

const store = () => editorStore.getState();
const stripes = "repeating-linear-gradient(135deg, var(--color-surface-2) 0 6px, transparent 6px 12px)";
// The accent over the panel's colour, so the cut's stripes show only between the kept parts.
const partFill = (percent: number) => `color-mix(in srgb, var(--color-accent) ${percent}%, var(--color-panel))`;

/** Follows the pointer from a press until its release, with the time moved since the press. */
function followDrag(press: ReactPointerEvent, track: HTMLElement, durationMs: number, apply: (d: number) => void) {
  const x0 = press.clientX;
  const width = track.getBoundingClientRect().width;
  const move = (event: PointerEvent) => apply(((event.clientX - x0) / width) * durationMs);
  const release = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", release);
    window.removeEventListener("pointercancel", release);
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", release);
  window.addEventListener("pointercancel", release);
}

function TransportRow({ project }: { project: EditorProject }) {
  const playing = editorStore((state) => state.playing);
  const currentMs = editorStore((state) => state.currentMs);
  const selection = editorStore((state) => state.selection);
  const selectedPart = selection?.kind === "segment" ? project.segments[selection.index] : undefined;
  const setSpeed = (speed: number) => store().update((draft) => {
    if (selection?.kind === "segment" && draft.segments[selection.index]) draft.segments[selection.index].speed = speed;
  });
  return (
    <div className="flex items-center gap-2">
      <Button variant="primary" size="sm" aria-label={playing ? strings.pause : strings.play} onClick={() => store().setPlaying(!playing)}>
        {playing ? <Pause size={14} aria-hidden /> : <Play size={14} aria-hidden />}
      </Button>
      <span data-transport-time className="font-mono text-xs tabular-nums">
        {`${formatDuration(outputTimeAt(project.segments, currentMs))} / ${formatDuration(outputDuration(project.segments))}`}
      </span>
      <span className="mx-1 h-4 w-px bg-border" />
      <Button size="sm" title={strings.splitAtPlayhead} onClick={() => store().splitAtPlayhead()}>
        <Scissors size={14} aria-hidden />{strings.split}
      </Button>
      <Button size="sm" title={strings.addZoomAtPlayhead} onClick={() => store().addZoomAtPlayhead()}>
        <Plus size={14} aria-hidden />{strings.zoom}
      </Button>
      {selectedPart && (
        <>
          <span className="mx-1 h-4 w-px bg-border" />
          <span className="text-xs text-muted">{strings.speed}</span>
          {offeredSpeeds.map((speed) => (
            <Button key={speed} size="sm" variant={speedOf(selectedPart) === speed ? "primary" : "secondary"}
              aria-pressed={speedOf(selectedPart) === speed} className="font-mono" onClick={() => setSpeed(speed)}>
              {`${speed}×`}
            </Button>
          ))}
        </>
      )}
      {selection && (
        <Button variant="ghost" size="sm" className="ml-auto" onClick={() => store().deleteSelection()}>
          <Trash2 size={14} aria-hidden />{selection.kind === "segment" ? strings.cutPart : strings.removeZoom}
        </Button>
      )}
    </div>
  );
}

const at = (t: number, durationMs: number) => `${(t / durationMs) * 100}%`;
const span = (startMs: number, endMs: number, durationMs: number) =>
  ({ left: at(startMs, durationMs), width: at(Math.max(0, endMs - startMs), durationMs) });

function TrimHandle({ side, onPress }: { side: "start" | "end"; onPress(event: ReactPointerEvent): void }) {
  return (
    <div data-trim={side} title={strings.dragToTrim} onPointerDown={onPress}
      className={classes("absolute inset-y-0 w-[10px] cursor-ew-resize bg-accent",
        side === "start" ? "left-0 rounded-l-md" : "right-0 rounded-r-md")} />
  );
}

// What a press on the tracks does. The handlers read the document at the press, so they stay the
// same across edits and the boxes below are drawn again only when their own values change.
interface TrackActions {
  track(): HTMLElement;
  pressPart(index: number, event: ReactPointerEvent): void;
  pressTrim(index: number, side: "start" | "end", event: ReactPointerEvent): void;
  pressZoom(index: number, grip: "body" | "start" | "end", event: ReactPointerEvent): void;
}

interface PartProps {
  index: number;
  startMs: number;
  endMs: number;
  speed: number;
  selected: boolean;
  first: boolean;
  last: boolean;
  durationMs: number;
  actions: TrackActions;
}

const PartBox = memo(function PartBox({ index, startMs, endMs, speed, selected, first, last, durationMs, actions }: PartProps) {
  return (
    <div data-part={index} onPointerDown={(event) => actions.pressPart(index, event)}
      style={{ ...span(startMs, endMs, durationMs), backgroundColor: partFill(selected ? 30 : 15) }}
      className={classes("absolute inset-y-0 rounded-md border-2", selected ? "border-accent" : "border-accent/40")}>
      {speed !== 1 && (
        <span className="absolute right-3 top-1 rounded bg-accent px-1 font-mono text-[10px] text-accent-fg">{`${speed}×`}</span>
      )}
      {first && <TrimHandle side="start" onPress={(event) => actions.pressTrim(index, "start", event)} />}
      {last && <TrimHandle side="end" onPress={(event) => actions.pressTrim(index, "end", event)} />}
    </div>
  );
});

interface ZoomProps {
  index: number;
  startMs: number;
  endMs: number;
  scale: number;
  selected: boolean;
  durationMs: number;
  actions: TrackActions;
}

const ZoomBox = memo(function ZoomBox({ index, startMs, endMs, scale, selected, durationMs, actions }: ZoomProps) {
  return (
    <div data-zoom={index} onPointerDown={(event) => actions.pressZoom(index, "body", event)} style={span(startMs, endMs, durationMs)}
      className={classes("absolute inset-y-0 flex cursor-grab items-center justify-center gap-1 overflow-hidden rounded-md text-[11px] font-medium text-black",
        selected ? "bg-warning ring-2 ring-warning ring-offset-1 ring-offset-panel" : "bg-warning/80")}>
      <ZoomIn size={12} aria-hidden />
      {`${scale.toFixed(1)}×`}
      <div data-grip="start" onPointerDown={(event) => actions.pressZoom(index, "start", event)} className="absolute inset-y-0 left-0 w-1.5 cursor-ew-resize" />
      <div data-grip="end" onPointerDown={(event) => actions.pressZoom(index, "end", event)} className="absolute inset-y-0 right-0 w-1.5 cursor-ew-resize" />
    </div>
  );
});

function Playhead({ durationMs }: { durationMs: number }) {
  const currentMs = editorStore((state) => state.currentMs);
  return (
    <div data-playhead className="pointer-events-none absolute -bottom-1 -top-1 w-0.5 -translate-x-1/2 bg-record"
      style={{ left: at(Math.min(durationMs, Math.max(0, currentMs)), durationMs) }}>
      <div className="absolute -left-[5px] -top-1.5 h-3 w-3 rounded-full bg-record" />
    </div>
  );
}

const durationNow = () => Math.max(1, store().recording?.durationMs ?? 1);

function trackActions(trackRef: RefObject<HTMLDivElement | null>): TrackActions {
  const track = () => trackRef.current!;
  const timeAt = (clientX: number) => {
    const box = track().getBoundingClientRect();
    return Math.min(durationNow(), Math.max(0, ((clientX - box.left) / box.width) * durationNow()));
  };
  return {
    track,
    pressPart(index, event) {
      event.stopPropagation();
      store().select({ kind: "segment", index });
      store().setPlaying(false);
      store().setCurrent(timeAt(event.clientX));
    },
    pressTrim(index, side, event) {
      event.stopPropagation();
      const segments: ClipSegment[] = store().project!.segments;
      const durationMs = durationNow();
      const part = segments[index];
      const bounds = {
        startMs: part.startMs, endMs: part.endMs,
        lowerMs: index > 0 ? segments[index - 1].endMs : 0,
        upperMs: index + 1 < segments.length ? segments[index + 1].startMs : durationMs,
      };
      followDrag(event, track(), durationMs, (d) => store().update((draft) => {
        if (side === "start") draft.segments[index].startMs = trimStart(bounds, d);
        else draft.segments[index].endMs = trimEnd(bounds, d);
      }));
    },
    pressZoom(index, grip, event) {
      event.stopPropagation();
      store().select({ kind: "zoom", index });
      const durationMs = durationNow();
      const { startMs, endMs } = store().project!.zoom.regions[index];
      const zoom = { startMs, endMs };
      followDrag(event, track(), durationMs, (d) => store().update((draft) => {
        const moved = grip === "body" ? moveZoom(zoom, durationMs, d)
          : grip === "start" ? resizeZoomStart(zoom, d) : resizeZoomEnd(zoom, durationMs, d);
        Object.assign(draft.zoom.regions[index], moved);
      }));
    },
  };
}

export function Timeline() {
  const recording = editorStore((state) => state.recording);
  const project = editorStore((state) => state.project);
  const selection = editorStore((state) => state.selection);
  const trackRef = useRef<HTMLDivElement>(null);
  const actions = useMemo(() => trackActions(trackRef), []);
  if (!recording || !project) return null;
  const durationMs = Math.max(1, recording.durationMs);
  const segments = project.segments;

  const pressEmpty = (event: ReactPointerEvent) => {
    const box = trackRef.current!.getBoundingClientRect();
    store().select(null);
    store().setPlaying(false);
    store().setCurrent(Math.min(durationMs, Math.max(0, ((event.clientX - box.left) / box.width) * durationMs)));
  };

  return (
    <section data-timeline className="flex flex-col gap-3 border-t border-border bg-panel px-4 pb-3 pt-3">
      <TransportRow project={project} />
      <div data-track-area className="relative cursor-text select-none" onPointerDown={pressEmpty}>
        <div ref={trackRef} data-segment-track className="relative h-12 rounded-md" style={{ backgroundImage: stripes }}>
          {segments.map((part, index) => (
            <PartBox key={index} index={index} startMs={part.startMs} endMs={part.endMs} speed={speedOf(part)}
              selected={selection?.kind === "segment" && selection.index === index}
              first={index === 0} last={index === segments.length - 1} durationMs={durationMs} actions={actions} />
          ))}
        </div>
        <div data-zoom-track className="relative mt-1.5 h-7 rounded-md bg-surface-2">
          {project.zoom.regions.map((region, index) => (
            <ZoomBox key={index} index={index} startMs={region.startMs} endMs={region.endMs} scale={region.scale ?? 2}
              selected={selection?.kind === "zoom" && selection.index === index} durationMs={durationMs} actions={actions} />
          ))}
        </div>
        <Playhead durationMs={durationMs} />
      </div>
      <div className="flex justify-between font-mono text-[10px] text-muted">
        <span>{strings.zeroDuration}</span>
        <span>{formatDuration(durationMs)}</span>
      </div>
    </section>
  );
}
