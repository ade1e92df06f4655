// A page of the end-to-end tests only (built by them, never embedded): the preview's sampler and
// compositor on their own, and the preview canvas over real videos of a bundle, driven from the
// test through window.previewHarness.

import { createRoot } from "react-dom/client";

import { bundleFileUrl } from "../../src/ipc";
import type { CaptionStyle, EditorProject, FrameSample, Mask, PreviewPlan, Style } from "../../src/ipc/bindings";
import { CanvasSupport } from "../../src/editor/preview/canvasSupport";
import { arrangementOf, clampedCrop, drawFrame, frameGeometry, layoutFor, Mapping, maskArea, viewOf } from "../../src/editor/preview/compositor";
import { bubbleGeometry, drawCaption, fontFamily, keysBadgeRect, keysLabel } from "../../src/editor/preview/painters";
import { PreviewCanvas } from "../../src/editor/preview/PreviewCanvas";
import { neutralSample, sampleAt } from "../../src/editor/preview/sample";
import { backgroundPicture, cursorSprites } from "../../src/editor/preview/pictures";
import { Inspector } from "../../src/editor/inspector/Inspector";
import { editorStore } from "../../src/editor/store";

// A host of its own: the harness also runs inside the shell's main window, whose #root the
// interface already holds.
const host = document.createElement("div");
host.style.cssText = "position: fixed; inset: 0; z-index: 10";
document.body.appendChild(host);
const root = createRoot(host);

// A test card: coloured squares on grey with white lines every 120 px, sharp enough that edges,
// blurs and magnification show.
function testCard(width: number, height: number): HTMLCanvasElement {
  const card = document.createElement("canvas");
  card.width = width;
  card.height = height;
  const ctx = card.getContext("2d")!;
  ctx.fillStyle = "#808080";
  ctx.fillRect(0, 0, width, height);
  const colours = ["#e03030", "#30c030", "#3050e0", "#e0e030", "#30e0e0", "#e030e0"];
  for (let y = 0; y < height; y += 120)
    for (let x = 0; x < width; x += 120) {
      ctx.fillStyle = colours[(x / 120 + y / 120) % colours.length];
      ctx.fillRect(x + 20, y + 20, 80, 80);
    }
  ctx.fillStyle = "#ffffff";
  for (let x = 0; x < width; x += 120)
    ctx.fillRect(x, 0, 2, height);
  for (let y = 0; y < height; y += 120)
    ctx.fillRect(0, y, width, 2);
  document.body.appendChild(card);
  card.style.display = "none";
  return card;
}

type Synthetic = { style: Style; sample?: Partial<FrameSample>; previous?: Partial<FrameSample>; masks?: Mask[]; source?: [number, number]; camera?: [number, number]; filters?: boolean; background?: boolean; caption?: { text: string; progress: number; style: CaptionStyle } };

let support: CanvasSupport | null = null;

// After the frame's callbacks the engine paints; a message posted from a callback arrives after.
const painted = () => new Promise<number>((resolve) => requestAnimationFrame(() => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => resolve(performance.now());
  channel.port2.postMessage(null);
}));
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (values: number[], p: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor((p / 100) * values.length))];

// The preview canvas and the inspector side by side, both on the document store. The canvas calls
// the `onDrawn` of the render whose document it drew, so each call names that document's padding.
function PreviewBeside({ screen, onDrawn }: { screen: HTMLVideoElement; onDrawn(padding: number): void }) {
  const project = editorStore((state) => state.project);
  const plan = editorStore((state) => state.plan);
  const padding = project?.style.padding ?? 0;
  return (
    <div style={{ display: "flex", height: "100%", background: "var(--color-surface, #202024)" }}>
      <div style={{ flex: 1, minWidth: 0 }}>
        <PreviewCanvas project={project} plan={plan} currentMs={1000} screen={screen} onDrawn={() => onDrawn(padding)} />
      </div>
      <Inspector />
    </div>
  );
}

// Sets a range input's value as a user's drag does, so that React hears the input event.
function moveSlider(slider: HTMLInputElement, value: number) {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(slider, String(value));
  slider.dispatchEvent(new Event("input", { bubbles: true }));
}

const harness = {
  sample(plan: PreviewPlan, times: Array<number | string>) {
    return times.map((t) => sampleAt(plan, Number(t)));
  },

  // The same, every number written as its shortest exact text ("-0" kept), for a channel that
  // carries JSON only.
  sampleText(plan: PreviewPlan, times: Array<number | string>) {
    return JSON.stringify(harness.sample(plan, times), (_, v) => (typeof v === "number" ? (Object.is(v, -0) ? "-0" : String(v)) : v));
  },

  support() {
    support ??= new CanvasSupport(document);
    return { filters: support.filters, urlFilters: support.urlFilters };
  },

  // One frame of a generated card into a canvas of the document; answers the canvas's PNG.
  async synthetic(input: Synthetic) {
    support ??= new CanvasSupport(document);
    const help = input.filters === false ? Object.assign(Object.create(support), { filters: false, urlFilters: false }) : support;
    const [W, H] = input.source ?? [1920, 1080];
    const card = testCard(W, H);
    const cam = input.camera ? testCard(input.camera[0], input.camera[1]) : null;
    const wallpaper = input.background ? testCard(2560, 1440) : null;
    const layout = layoutFor(W * (input.style.crop?.w ?? 1), H * (input.style.crop?.h ?? 1), input.style);
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(layout.width);
    canvas.height = Math.round(layout.height);
    document.body.appendChild(canvas);
    const sprites = await cursorSprites().catch(() => new Map());
    drawFrame(canvas.getContext("2d")!, layout, {
      screen: { image: card, width: W, height: H },
      camera: cam ? { image: cam, width: cam.width, height: cam.height } : null,
      style: input.style,
      sample: { ...neutralSample(1000), ...input.sample },
      previous: { ...neutralSample(967), ...(input.previous ?? input.sample) },
      sprites,
      masks: input.masks ?? [],
      background: wallpaper,
    }, help);
    if (input.caption)
      drawCaption(canvas.getContext("2d")!, canvas.width, canvas.height, layout.y, layout.h, input.caption.text, input.caption.progress, input.caption.style);
    const url = canvas.toDataURL("image/png");
    canvas.remove();
    card.remove();
    cam?.remove();
    wallpaper?.remove();
    return { width: canvas.width, height: canvas.height, png: url.slice(url.indexOf(",") + 1), layout };
  },

  // Milliseconds per frame for `frames` frames of a moving sample, each made to reach the pixels
  // (a one-pixel read waits for the drawing); and the same for one plain drawImage of the screen's
  // picture. Each frame's pictures are new ImageBitmaps, made before the clock starts, as the
  // preview gets them from its videos.
  async bench(input: Synthetic & { frames: number; background?: boolean }) {
    support ??= new CanvasSupport(document);
    const [W, H] = input.source ?? [1920, 1080];
    const card = testCard(W, H);
    const cam = input.camera ? testCard(input.camera[0], input.camera[1]) : null;
    const wallpaper = input.background ? testCard(2560, 1440) : null;
    const layout = layoutFor(W, H, input.style);
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(layout.width);
    canvas.height = Math.round(layout.height);
    document.body.appendChild(canvas);
    const ctx = canvas.getContext("2d")!;
    const composed: number[] = [];
    const bare: number[] = [];
    const sprites = await cursorSprites().catch(() => new Map());
    for (let i = 0; i < input.frames; i++) {
      const f = i / input.frames;
      const sample = { ...neutralSample(1000 + i * 33), ...input.sample, cursor: { x: 0.2 + 0.6 * f, y: 0.3 + 0.4 * f, scale: 1, opacity: 1, kind: "arrow" }, ripples: [{ x: 0.5, y: 0.5, progress: f }] };
      const previous = { ...sample, cursor: { ...sample.cursor, x: sample.cursor.x - 0.01 } };
      const [screen, camera] = await Promise.all([createImageBitmap(card), cam ? createImageBitmap(cam) : null]);
      let start = performance.now();
      drawFrame(ctx, layout, {
        screen: { image: screen, width: W, height: H },
        camera: camera ? { image: camera, width: camera.width, height: camera.height } : null,
        style: input.style, sample, previous, sprites, masks: input.masks ?? [], background: wallpaper,
      }, support);
      ctx.getImageData(0, 0, 1, 1);
      composed.push(performance.now() - start);
      start = performance.now();
      ctx.drawImage(screen, 0, 0, canvas.width, canvas.height);
      ctx.getImageData(0, 0, 1, 1);
      bare.push(performance.now() - start);
      screen.close();
      camera?.close();
    }
    canvas.remove();
    card.remove();
    cam?.remove();
    wallpaper?.remove();
    return { composed, bare };
  },

  // Where the compositor puts a frame's parts, in canvas pixels: the content (after the split, the
  // phone and the inset), the camera's panel or bubble, the masks, the cursor's hot spot, the
  // click rings and the keys badge. The tests look for each part near its place, in the preview's
  // picture and the export's alike, and compare what they find.
  geometry(project: EditorProject, plan: PreviewPlan, ms: number, W: number, H: number, cameraShown: boolean) {
    const style = project.style;
    const crop = clampedCrop(style);
    const layout = layoutFor(W * crop.w, H * crop.h, style);
    const arrangement = arrangementOf(style, cameraShown);
    const frame = frameGeometry(layout, style, arrangement);
    const sample = sampleAt(plan, ms);
    const view = viewOf(W, H, style, sample.zoom, sample.focusX, sample.focusY, frame.content);
    const mapping = new Mapping(frame.content, view, W, H);
    const bubble = arrangement === "overlay" ? bubbleGeometry(layout.width, layout.height, layout.pad, style.camera, sample.cameraScale, sample.cameraFlip) : null;
    const ctx = document.createElement("canvas").getContext("2d")!;
    const a = Math.min(layout.width, layout.height) * 0.045 * (style.keys?.size ?? 1);
    ctx.font = `600 ${a}px ${fontFamily}`;
    const keys = sample.keys && style.keys?.visible
      ? keysBadgeRect(ctx.measureText(keysLabel(sample.keys.text)), { x: layout.x, y: layout.y, w: layout.w, h: layout.h }, layout.width, layout.height, style.keys)
      : null;
    return {
      layout, arrangement, content: frame.content, panel: frame.panel, bubble: bubble?.rect ?? null, k: mapping.k,
      masks: (project.masks ?? []).map((m) => ({ kind: m.kind, rect: maskArea(mapping, m.rect) })),
      cursor: sample.cursor && style.cursor?.visible ? { x: mapping.x(sample.cursor.x), y: mapping.y(sample.cursor.y) } : null,
      ripples: style.cursor?.clickEffect ? sample.ripples.map((r) => ({ x: mapping.x(r.x), y: mapping.y(r.y), radius: (6 + 26 * r.progress) * 2 * mapping.k })) : [],
      keys,
      loupe: sample.loupe > 1.004 ? { x: mapping.x(sample.loupeX), y: mapping.y(sample.loupeY), radius: Math.min(frame.content.w, frame.content.h) * 0.2 * Math.min(1, (sample.loupe - 1) / 0.4) } : null,
    };
  },

  // The inspector beside the preview canvas over the bundle's own screen video, on the document
  // of recording `id`: the "Padding" slider moved `moves` times at 60 a second, each move timed
  // from its input event until the frame after the canvas drew it was painted; then the same
  // changes drawn by the compositor alone (the screen video's picture taken and the frame drawn,
  // into a canvas of the same size shown at the same place), the floor. Counts the saves and
  // plans the moves sent and the frames the canvas drew meanwhile.
  async sliderBench(input: { id: string; moves: number }) {
    const sent = { save_editor: 0, preview_plan: 0 };
    const count = (name: string) => { if (name in sent) sent[name as keyof typeof sent]++; };
    const originalFetch = window.fetch;
    window.fetch = (url, init) => {
      const match = /\/ipc\/([^?]+)/.exec(String(url));
      if (match) count(decodeURIComponent(match[1]));
      return originalFetch(url, init);
    };
    const handler = window.webkit?.messageHandlers?.pellix;
    const post = handler?.postMessage.bind(handler);
    if (handler && post) handler.postMessage = (message) => { count(message.cmd); return post(message); };
    try {
      await editorStore.getState().load(input.id);
      const state = editorStore.getState();
      const end = Date.now() + 60000;
      while (editorStore.getState().plan === null && Date.now() < end) await sleep(50);
      const screen = document.createElement("video");
      screen.muted = true;
      screen.preload = "auto";
      screen.src = bundleFileUrl(state.recording!.bundlePath, "recording.mov");
      document.body.appendChild(screen);
      screen.style.display = "none";
      await new Promise<void>((resolve, reject) => {
        screen.addEventListener("error", () => reject(new Error(`video: ${screen.error?.code}`)), { once: true });
        screen.addEventListener("loadeddata", () => {
          screen.addEventListener("seeked", () => resolve(), { once: true });
          screen.currentTime = 1;
        }, { once: true });
      });
      await cursorSprites().catch(() => new Map());
      const waiting: Array<{ padding: number; resolve(): void }> = [];
      let draws = 0;
      const onDrawn = (padding: number) => {
        draws++;
        for (let i = waiting.length - 1; i >= 0; i--)
          if (waiting[i].padding === padding) waiting.splice(i, 1)[0].resolve();
      };
      const first = new Promise<void>((resolve) => waiting.push({ padding: state.project!.style.padding, resolve }));
      root.render(<PreviewBeside screen={screen} onDrawn={onDrawn} />);
      await first;
      await sleep(1500);
      const slider = host.querySelector<HTMLInputElement>("[data-field='style.padding'] input[type=range]")!;
      const canvas = host.querySelector<HTMLCanvasElement>("[data-preview-canvas]")!;
      const values = Array.from({ length: input.moves }, (_, step) => Math.round((0.02 + 0.005 * (step % 40)) * 1000) / 1000);
      const before = { ...sent };

      const timed = async (move: (value: number) => Promise<void>) => {
        const delays: number[] = [];
        const start = performance.now();
        for (let step = 0; step < values.length; step++) {
          // 60 moves a second: each at its slot, or at once when the one before ran late.
          const slot = start + (step + 1) * (1000 / 60);
          if (performance.now() < slot) await sleep(slot - performance.now());
          const at = performance.now();
          await move(values[step]);
          delays.push((await painted()) - at);
        }
        return { p50: percentile(delays, 50), p95: percentile(delays, 95), moves: delays.length };
      };

      draws = 0;
      const inspector = await timed((value) => {
        const drawn = new Promise<void>((resolve) => waiting.push({ padding: value, resolve }));
        moveSlider(slider, value);
        return drawn;
      });
      await sleep(2500);
      const drags = { saves: sent.save_editor - before.save_editor, plans: sent.preview_plan - before.preview_plan, draws };

      // The floor: the compositor alone, into a canvas like the preview's, over it.
      support ??= new CanvasSupport(document);
      const alone = document.createElement("canvas");
      alone.width = canvas.width;
      alone.height = canvas.height;
      const box = canvas.getBoundingClientRect();
      alone.style.cssText = `position:fixed;left:${box.left}px;top:${box.top}px;width:${box.width}px;height:${box.height}px;z-index:20`;
      document.body.appendChild(alone);
      const ctx = alone.getContext("2d")!;
      const project = editorStore.getState().project!;
      const plan = editorStore.getState().plan;
      const floor = await timed(async (value) => {
        const bitmap = await createImageBitmap(screen);
        const style = { ...project.style, padding: value };
        const layout = layoutFor(bitmap.width * style.crop.w, bitmap.height * style.crop.h, style);
        drawFrame(ctx, layout, {
          screen: { image: bitmap, width: bitmap.width, height: bitmap.height }, camera: null, style,
          sample: sampleAt(plan, 1000), previous: sampleAt(plan, 967), sprites: new Map(), masks: project.masks ?? [], background: null,
        }, support!);
        bitmap.close();
      });
      alone.remove();
      root.render(<></>);
      screen.remove();
      return { canvas: { width: canvas.width, height: canvas.height }, inspector, floor, drags, counted: !handler || handler.postMessage !== post };
    } finally {
      window.fetch = originalFetch;
      if (handler && post) handler.postMessage = post;
    }
  },

  // The preview canvas over the bundle's own videos, paused at `ms`; answers once it is drawn, with
  // its picture (copied at `size` when given, by area) and the frame's geometry.
  async mount(input: { bundlePath: string; project: EditorProject; plan: PreviewPlan; ms: number; camera?: string; caption?: { text: string; progress: number }; size?: [number, number] }) {
    const video = (file: string) => {
      const v = document.createElement("video");
      v.muted = true;
      v.preload = "auto";
      v.crossOrigin = "anonymous";
      v.src = bundleFileUrl(input.bundlePath, file);
      document.body.appendChild(v);
      v.style.display = "none";
      return v;
    };
    const ready = (v: HTMLVideoElement) => new Promise<void>((resolve, reject) => {
      v.addEventListener("error", () => reject(new Error(`video ${v.src}: ${v.error?.code}`)), { once: true });
      const seek = () => {
        v.addEventListener("seeked", () => resolve(), { once: true });
        v.currentTime = input.ms / 1000;
      };
      if (v.readyState >= 2) seek();
      else v.addEventListener("loadeddata", seek, { once: true });
    });
    const screen = video("recording.mov");
    const camera = input.camera ? video(input.camera) : null;
    // A paused frame is compared once its background picture is there (until then it is #111).
    const bg = input.project.style.background;
    const picture = bg.type === "image" ? new Promise<void>((resolve) => {
      const end = Date.now() + 10000;
      const poll = () => (backgroundPicture(bg.path, () => {}) || Date.now() > end ? resolve() : setTimeout(poll, 50));
      poll();
    }) : Promise.resolve();
    await Promise.all([ready(screen), ...(camera ? [ready(camera)] : []), cursorSprites(), picture]);
    await new Promise<void>((resolve) => {
      root.render(
        <PreviewCanvas project={input.project} plan={input.plan} currentMs={input.ms} screen={screen} camera={camera}
          captionAt={input.caption ? () => input.caption! : undefined}
          onDrawn={(ms) => ms === input.ms && resolve()} />,
      );
    });
    const canvas = host.querySelector<HTMLCanvasElement>("[data-preview-canvas]")!;
    const url = (input.size ? copyOf(canvas, ...input.size) : canvas).toDataURL("image/png");
    const videoMs = screen.currentTime * 1000;
    const geometry = harness.geometry(input.project, input.plan, input.ms, screen.videoWidth, screen.videoHeight, !!camera && camera.videoWidth > 0);
    screen.remove();
    camera?.remove();
    return { width: canvas.width, height: canvas.height, png: url.slice(url.indexOf(",") + 1), videoMs, geometry };
  },
};

// `canvas` at `width` × `height`: a whole-number shrink averages each block of pixels, as
// ffmpeg's area scaling does (WebKitGTK's drawImage samples a few pixels of each block however
// smooth it is asked to be, so edges came out hard); any other size is drawn smoothed.
function copyOf(canvas: HTMLCanvasElement, width: number, height: number) {
  const copy = document.createElement("canvas");
  [copy.width, copy.height] = [width, height];
  const to = copy.getContext("2d")!;
  const n = canvas.width / width;
  if (!Number.isInteger(n) || n < 1 || canvas.height !== height * n) {
    to.imageSmoothingEnabled = true;
    to.imageSmoothingQuality = "high";
    to.drawImage(canvas, 0, 0, width, height);
    return copy;
  }
  const from = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
  const out = to.createImageData(width, height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++)
      for (let c = 0; c < 4; c++) {
        let sum = 0;
        for (let dy = 0; dy < n; dy++)
          for (let dx = 0; dx < n; dx++) sum += from[((y * n + dy) * canvas.width + x * n + dx) * 4 + c];
        out.data[(y * width + x) * 4 + c] = Math.round(sum / (n * n));
      }
  to.putImageData(out, 0, 0);
  return copy;
}

declare global {
  interface Window {
    previewHarness: typeof harness;
  }
}
window.previewHarness = harness;
document.body.dataset.ready = "true";
