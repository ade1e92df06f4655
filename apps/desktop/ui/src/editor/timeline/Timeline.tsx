// The strip along the bottom of the editor: the transport row, the kept parts with the cuts
// between them, the zoom regions, and the playhead. Drags follow the pointer anywhere in the
// window, draw the pressed box from the values at the press on every move, and make their edit
// at the release.

import { Pause, Play, Plus, Scissors, Trash2, ZoomIn } from "lucide-react";
import { memo, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";

import { Button } from "../../components/Button";
import { classes } from "../../components/classes";
import { formatDuration } from "../../components/format";
import type { ClipSegment, EditorProject, ZoomRegion } from "../../ipc";
import { strings } from "../../strings";
import { editorStore, outputDuration, outputTimeAt, speedOf } from "../store";
import { gripAt, gripWidthPx, moveZoom, resizeZoomEnd, resizeZoomStart, trimEnd, trimStart, type Span, type ZoomGrip } from "./drags";

export const offeredSpeeds = [0.5, 1, 1.5, 2, 4, 8] as const;

const store = () => editorStore.getState();
const stripes = "repeating-linear-gradient(135deg, var(--color-surface-2) 0 6px, transparent 6px 12px)";
// The accent over the panel's colour, so the cut's stripes show only between the kept parts.
const partFill = (percent: number) => `color-mix(in srgb, var(--color-accent) ${percent}%, var(--color-panel))`;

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

// A zoom box narrower than this draws no label, which would show only in part; narrower than its
// two grips it draws none, and a press takes the grip the drawn ones would have given.
const zoomLabelPx = 24;
const zoomGripsPx = 2 * gripWidthPx;
type ZoomLook = "bare" | "grips" | "labelled";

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
  pressZoom(index: number, grip: ZoomGrip, event: ReactPointerEvent): void;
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
  look: ZoomLook;
  durationMs: number;
  actions: TrackActions;
}

const ZoomBox = memo(function ZoomBox({ index, startMs, endMs, scale, selected, look, durationMs, actions }: ZoomProps) {
  const pressBody = (event: ReactPointerEvent<HTMLElement>) => {
    if (look !== "bare") return actions.pressZoom(index, "body", event);
    const box = event.currentTarget.getBoundingClientRect();
    actions.pressZoom(index, gripAt(event.clientX - box.left, box.width), event);
  };
  return (
    <div data-zoom={index} onPointerDown={pressBody} style={span(startMs, endMs, durationMs)}
      className={classes("absolute inset-y-0 flex items-center justify-center gap-1 overflow-hidden rounded-md text-[11px] font-medium text-black",
        look === "bare" ? "cursor-ew-resize" : "cursor-grab",
        selected ? "bg-warning ring-2 ring-warning ring-offset-1 ring-offset-panel" : "bg-warning/80")}>
      {look === "labelled" && <><ZoomIn size={12} aria-hidden />{`${scale.toFixed(1)}×`}</>}
      {look !== "bare" && (
        <>
          <div data-grip="start" onPointerDown={(event) => actions.pressZoom(index, "start", event)} className="absolute inset-y-0 left-0 w-1.5 cursor-ew-resize" />
          <div data-grip="end" onPointerDown={(event) => actions.pressZoom(index, "end", event)} className="absolute inset-y-0 right-0 w-1.5 cursor-ew-resize" />
        </>
      )}
    </div>
  );
});

// The two tracks are drawn again only when their own list or selection changes, so a selected
// zoom leaves the 1,000 parts of a long document alone.
const PartBoxes = memo(function PartBoxes({ segments, selected, durationMs, actions }:
  { segments: readonly ClipSegment[]; selected: number; durationMs: number; actions: TrackActions }) {
  return segments.map((part, index) => (
    <PartBox key={index} index={index} startMs={part.startMs} endMs={part.endMs} speed={speedOf(part)} selected={selected === index}
      first={index === 0} last={index === segments.length - 1} durationMs={durationMs} actions={actions} />
  ));
});

const ZoomBoxes = memo(function ZoomBoxes({ regions, selected, durationMs, trackPx, actions }:
  { regions: readonly ZoomRegion[]; selected: number; durationMs: number; trackPx: number; actions: TrackActions }) {
  return regions.map((region, index) => {
    const px = ((region.endMs - region.startMs) / durationMs) * trackPx;
    const look: ZoomLook = px >= zoomLabelPx ? "labelled" : px >= zoomGripsPx ? "grips" : "bare";
    return (
      <ZoomBox key={index} index={index} startMs={region.startMs} endMs={region.endMs} scale={region.scale ?? 2}
        selected={selected === index} look={look} durationMs={durationMs} actions={actions} />
    );
  });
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

/**
 * Follows the pointer from a press until its release. While it moves only the pressed box is
 * drawn again, from `spanAt` the time moved since the press; the edit, `commit` of the last time
 * moved, is made once, at the release, so a drag is one edit, one save and one plan.
 */
function followDrag(press: ReactPointerEvent, track: HTMLElement, box: HTMLElement, spanAt: (d: number) => Span,
  commit: (d: number) => void) {
  const x0 = press.clientX;
  const width = track.getBoundingClientRect().width;
  const durationMs = durationNow();
  const id = store().id;
  const drawn = { left: box.style.left, width: box.style.width };
  let moved: number | null = null;
  const move = (event: PointerEvent) => {
    const d = ((event.clientX - x0) / width) * durationMs;
    const { startMs, endMs } = spanAt(d);
    if (!Number.isFinite(startMs) || !Number.isFinite(endMs)) return;
    moved = d;
    Object.assign(box.style, span(startMs, endMs, durationMs));
  };
  const release = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", release);
    window.removeEventListener("pointercancel", release);
    // The box gets back what the view drew, which then draws the edit itself before the next paint.
    Object.assign(box.style, drawn);
    if (moved !== null && store().id === id) commit(moved);
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", release);
  window.addEventListener("pointercancel", release);
}

const pressedBox = (event: ReactPointerEvent, kind: "part" | "zoom") =>
  (event.currentTarget as HTMLElement).closest<HTMLElement>(`[data-${kind}]`)!;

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
      followDrag(event, track(), pressedBox(event, "part"),
        (d) => (side === "start" ? { startMs: trimStart(bounds, d), endMs: part.endMs } : { startMs: part.startMs, endMs: trimEnd(bounds, d) }),
        (d) => store().update((draft) => {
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
      const moved = (d: number) => (grip === "body" ? moveZoom(zoom, durationMs, d)
        : grip === "start" ? resizeZoomStart(zoom, d) : resizeZoomEnd(zoom, durationMs, d));
      followDrag(event, track(), pressedBox(event, "zoom"), moved,
        (d) => store().update((draft) => { Object.assign(draft.zoom.regions[index], moved(d)); }));
    },
  };
}

/** The track's width in pixels: null until it is first laid out, then followed as it changes. */
function useTrackWidth(trackRef: RefObject<HTMLDivElement | null>, shown: boolean): number | null {
  const [width, setWidth] = useState<number | null>(null);
  // Measured before the boxes are first drawn, so the page lays them out once, at their look.
  useLayoutEffect(() => {
    const track = trackRef.current;
    if (!track) return;
    const measure = () => setWidth(track.getBoundingClientRect().width);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(track);
    return () => observer.disconnect();
  }, [trackRef, shown]);
  return width;
}

export function Timeline() {
  const recording = editorStore((state) => state.recording);
  const project = editorStore((state) => state.project);
  const selection = editorStore((state) => state.selection);
  const trackRef = useRef<HTMLDivElement>(null);
  const actions = useMemo(() => trackActions(trackRef), []);
  const trackPx = useTrackWidth(trackRef, recording !== null && project !== null);
  if (!recording || !project) return null;
  const durationMs = Math.max(1, recording.durationMs);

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
          {trackPx !== null && (
            <PartBoxes segments={project.segments} selected={selection?.kind === "segment" ? selection.index : -1}
              durationMs={durationMs} actions={actions} />
          )}
        </div>
        <div data-zoom-track className="relative mt-1.5 h-7 rounded-md bg-surface-2">
          {trackPx !== null && (
            <ZoomBoxes regions={project.zoom.regions} selected={selection?.kind === "zoom" ? selection.index : -1}
              durationMs={durationMs} trackPx={trackPx} actions={actions} />
          )}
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
