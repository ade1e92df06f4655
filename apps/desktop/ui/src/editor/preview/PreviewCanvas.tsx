// The preview's canvas: it draws the styled frame of the document at a source time from the
// screen and camera videos it is given, sized as the export's geometry (at most 1920 wide) and
// scaled to fit the area around it. It redraws when the time, the document, the plan's motion at
// that time or the videos' pictures change, and, while `playing`, whenever the player asks
// through `drawRef`, reading the screen video's own time then.
//
// Video frames reach the canvas through a canvas of each video's own, cleared and drawn anew for
// each frame: WebKitGTK's drawImage of a video replaces the pixels under it rather than
// compositing over them, which on an empty canvas is the same, and a canvas drawn from then
// composites as any picture does. (createImageBitmap would do too, but makes a new bitmap on the
// script thread for every frame, which in a software-drawn page takes longer than the frame.)

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";

import type { EditorProject, PreviewPlan } from "../../ipc/bindings";
import { CanvasSupport } from "./canvasSupport";
import { clampedCrop, drawFrame, layoutFor, type Source } from "./compositor";
import { drawCaption, type SpriteMap } from "./painters";
import { backgroundPicture, cursorSprites, loadedCursorSprites } from "./pictures";
import { sampleAt } from "./sample";
import { SafeZoneGuides, type ReelGuide } from "./SafeZoneGuides";

export type PreviewCanvasProps = {
  project: EditorProject | null;
  plan: PreviewPlan | null;
  /** The playhead in source milliseconds, drawn while not playing. */
  currentMs: number;
  screen: HTMLVideoElement | null;
  camera?: HTMLVideoElement | null;
  playing?: boolean;
  /** The reel guide over a vertical video; "off" or missing shows none. */
  reelGuide?: ReelGuide;
  /** The caption cue to draw over the frame at a source time, with the progress through it (0 to 1). */
  captionAt?: (ms: number) => { text: string; progress: number } | null;
  /** Called after each drawn frame with its source time (for the player and the tests). */
  onDrawn?: (ms: number) => void;
  /** Filled with a function that draws the latest state, for a player that times the frames. */
  drawRef?: { current: (() => void) | null };
  onToggle?: () => void;
};

const emptySprites: SpriteMap = new Map();

// A video's copy, with the video and the time it was taken from: the same video still at that
// time (a camera at half the screen's frame rate, a paused one) is not copied again.
type Scratch = { canvas: HTMLCanvasElement; from: HTMLVideoElement | null; taken: number };

function frameOf(video: HTMLVideoElement | null | undefined, scratch: Scratch): Source | null {
  if (!video)
    return null;
  // A video loaded again (after it played to its end) keeps showing its last picture until it
  // has one at its new time.
  if (!(video.videoWidth > 0) || video.readyState < 2)
    return scratch.from === video && scratch.canvas.width > 0 ? { image: scratch.canvas, width: scratch.canvas.width, height: scratch.canvas.height } : null;
  const width = video.videoWidth;
  const height = video.videoHeight;
  const canvas = scratch.canvas;
  if (scratch.from === video && canvas.width === width && canvas.height === height && scratch.taken === video.currentTime)
    return { image: canvas, width, height };
  scratch.taken = Number.NaN;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const ctx = canvas.getContext("2d");
  if (!ctx)
    return null;
  ctx.clearRect(0, 0, width, height);
  try {
    ctx.drawImage(video, 0, 0, width, height);
  } catch {
    return null;
  }
  scratch.from = video;
  scratch.taken = video.currentTime;
  return { image: canvas, width, height };
}

export function PreviewCanvas(props: PreviewCanvasProps) {
  const area = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const support = useRef<CanvasSupport | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const [sprites, setSprites] = useState<SpriteMap>(() => loadedCursorSprites() ?? emptySprites);
  const spritesRef = useRef(sprites);
  spritesRef.current = sprites;
  const [size, setSize] = useState({ width: 16, height: 9 });
  const [free, setFree] = useState({ width: 0, height: 0 });
  const scratch = useRef<{ screen: Scratch; camera: Scratch } | null>(null);

  useEffect(() => {
    let live = true;
    void cursorSprites().then((map) => live && setSprites(map));
    return () => {
      live = false;
    };
  }, []);

  useLayoutEffect(() => {
    support.current = new CanvasSupport(document);
    return () => {
      support.current?.dispose();
      support.current = null;
    };
  }, []);

  // Draws the latest state.
  const redraw = useRef<() => void>(() => {});
  redraw.current = () => drawOnce();

  function drawOnce(): void {
    const p = latest.current;
    const target = canvas.current;
    const help = support.current;
    if (!p.project || !target || !help)
      return;
    const style = p.project.style;
    const ms = p.playing && p.screen ? p.screen.currentTime * 1000 : p.currentMs;
    scratch.current ??= {
      screen: { canvas: document.createElement("canvas"), from: null, taken: Number.NaN },
      camera: { canvas: document.createElement("canvas"), from: null, taken: Number.NaN },
    };
    const screen = frameOf(p.screen, scratch.current.screen);
    const camera = frameOf(p.camera, scratch.current.camera);
    const W = screen?.width ?? p.screen?.videoWidth ?? 0;
    const H = screen?.height ?? p.screen?.videoHeight ?? 0;
    const crop = clampedCrop(style);
    const layout = W > 0 && H > 0 ? layoutFor(W * crop.w, H * crop.h, style) : null;
    if (!layout)
      return;
    const width = Math.round(layout.width);
    const height = Math.round(layout.height);
    if (target.width !== width || target.height !== height) {
      target.width = width;
      target.height = height;
      setSize({ width, height });
    }
    const ctx = target.getContext("2d");
    if (!ctx)
      return;
    const bg = style.background;
    const background = bg?.type === "image" && typeof bg.path === "string" ? backgroundPicture(bg.path, () => redraw.current()) : null;
    drawFrame(ctx, layout, {
      screen,
      camera,
      style,
      sample: sampleAt(p.plan, ms),
      previous: sampleAt(p.plan, ms - 33),
      sprites: spritesRef.current,
      masks: p.project.masks ?? [],
      background,
    }, help);
    const cue = p.captionAt?.(ms);
    if (cue)
      drawCaption(ctx, layout.width, layout.height, layout.y, layout.h, cue.text, cue.progress, style.captions);
    target.dataset.drawnMs = String(ms);
    target.dataset.drawnFrames = String(Number(target.dataset.drawnFrames ?? 0) + 1);
    p.onDrawn?.(ms);
  }

  // The plan's motion at the frame shown: a new plan that moves nothing there (as after most
  // edits of the look, whose plan follows each of them) draws no frame again.
  const motion = useMemo(
    () => (props.playing ? props.plan : JSON.stringify([sampleAt(props.plan, props.currentMs), sampleAt(props.plan, props.currentMs - 33)])),
    [props.plan, props.currentMs, props.playing],
  );

  // A new playhead, document, motion or set of sprites: one frame. While playing, the loop below
  // draws every frame anyway and the playhead follows the video.
  useEffect(() => {
    if (!latest.current.playing)
      redraw.current();
  }, [props.project, motion, props.currentMs, props.screen, props.camera, sprites]);

  // The videos' pictures change after a seek or once loaded, without any prop changing.
  useEffect(() => {
    const videos = [props.screen, props.camera].filter((v): v is HTMLVideoElement => !!v);
    // A new picture at a time already copied (a seek back to it, a first frame).
    const wake = () => {
      if (scratch.current) {
        scratch.current.screen.taken = Number.NaN;
        scratch.current.camera.taken = Number.NaN;
      }
      redraw.current();
    };
    for (const v of videos)
      for (const name of ["loadeddata", "seeked", "resize"])
        v.addEventListener(name, wake);
    return () => {
      for (const v of videos)
        for (const name of ["loadeddata", "seeked", "resize"])
          v.removeEventListener(name, wake);
    };
  }, [props.screen, props.camera]);

  useEffect(() => {
    const handle = props.drawRef;
    if (!handle)
      return;
    handle.current = () => redraw.current();
    return () => {
      handle.current = null;
    };
  }, [props.drawRef]);

  useLayoutEffect(() => {
    const element = area.current;
    if (!element)
      return;
    const measure = () => {
      const box = element.getBoundingClientRect();
      const styles = getComputedStyle(element);
      const padX = parseFloat(styles.paddingLeft) + parseFloat(styles.paddingRight);
      const padY = parseFloat(styles.paddingTop) + parseFloat(styles.paddingBottom);
      setFree({ width: Math.max(0, box.width - padX), height: Math.max(0, box.height - padY) });
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const scale = free.width > 0 && free.height > 0 ? Math.min(free.width / size.width, free.height / size.height) : 0;
  const shown: CSSProperties = { width: size.width * scale, height: size.height * scale };
  const vertical = props.project?.style.aspect === "vertical";

  return (
    <div ref={area} className="flex h-full w-full items-center justify-center" style={{ padding: "1.5rem" }}>
      <div className="relative" style={shown}>
        <canvas
          ref={canvas}
          data-preview-canvas=""
          className="block rounded-xl shadow-lg"
          style={{ width: "100%", height: "100%" }}
          width={16}
          height={9}
          onClick={props.onToggle}
        />
        {vertical && props.reelGuide && props.reelGuide !== "off" ? <SafeZoneGuides guide={props.reelGuide} /> : null}
      </div>
    </div>
  );
}
