// The preview player's phases, run in the editor's page after page_timing.js; each phase is
// started by `window.__playerBench.start(name, args)` and leaves its figures (or its error) in
// `window.__playerBench.outcome`, so that a window answering slowly is asked after it seldom.
//
// Every picture of the recording is one flat colour naming its frame (four levels a channel, 64
// names in turn): a pixel of the canvas read after each draw tells which frame was drawn.

const colourName = ([r, g, b]) => 16 * Math.round(r / 85) + 4 * Math.round(g / 85) + Math.round(b / 85);

// The pixel at (0.5, 0.3) of the canvas: inside the screen picture whatever padding the look has,
// and away from the middle where a pointer would be.
const pixelOf = (canvas, context) => colourName(context.getImageData(Math.floor(canvas.width * 0.5), Math.floor(canvas.height * 0.3), 1, 1).data);

// Distinct pictures in a row of names: each change of name is a new frame.
const distinct = (names) => names.filter((name, index) => index === 0 || name !== names[index - 1]).length;

const quality = (video) => {
    const q = typeof video.getVideoPlaybackQuality === "function" ? video.getVideoPlaybackQuality() : null;
    return q && { total: q.totalVideoFrames, dropped: q.droppedVideoFrames };
};
const qualityChange = (before, after) => before && after && { total: after.total - before.total, dropped: after.dropped - before.dropped };

const until = async (predicate, what, bound = 60000) => {
    const end = performance.now() + bound;
    while (!predicate()) {
        if (performance.now() > end) throw new Error(`timed out waiting for ${what}`);
        await sleep(20);
    }
};

const editorParts = () => ({
    store: window.__pellixEditor.editorStore,
    video: document.querySelector("[data-screen-video]"),
    canvas: document.querySelector("[data-preview-canvas]"),
});

// Plays the document from 0 to its end. Every animation-frame callback is timed; the player's
// tick is the one callback during which the canvas draws. The canvas's pixel is read after each
// draw (outside the timed callback: a mutation observer runs once the callback has returned).
async function playerPlay() {
    const { store, video, canvas } = editorParts();
    const context = canvas.getContext("2d", { willReadFrequently: true });
    store.getState().setCurrent(0);
    await until(() => Math.abs(video.currentTime) < 0.01 && !video.seeking && video.readyState >= 3, "the video at 0");
    await sleep(500);
    const names = [];
    const observer = new MutationObserver(() => names.push(pixelOf(canvas, context)));
    observer.observe(canvas, { attributes: true, attributeFilter: ["data-drawn-frames"] });
    const original = window.requestAnimationFrame;
    const callbacks = new Map();
    const calls = [];
    window.requestAnimationFrame = (callback) => original.call(window, (time) => {
        if (!callbacks.has(callback)) callbacks.set(callback, callbacks.size);
        const drawsBefore = canvas.dataset.drawnFrames;
        const started = performance.now();
        try {
            callback(time);
        } finally {
            calls.push({ id: callbacks.get(callback), ms: performance.now() - started, drew: canvas.dataset.drawnFrames !== drawsBefore });
        }
    });
    const before = quality(video);
    const started = performance.now();
    try {
        store.getState().setPlaying(true);
        await until(() => store.getState().playing, "playing", 20000);
        await until(() => !store.getState().playing, "the end of the recording", 180000);
    } finally {
        window.requestAnimationFrame = original;
        observer.disconnect();
    }
    const wallMs = performance.now() - started;
    const drawing = new Set(calls.filter((call) => call.drew).map((call) => call.id));
    const ticks = calls.filter((call) => drawing.has(call.id));
    return {
        wallMs, drawn: names.length, distinct: distinct(names), names,
        work: ticks.map((call) => call.ms), ticks: ticks.length, otherCallbacks: calls.length - ticks.length,
        quality: qualityChange(before, quality(video)), endedAt: video.currentTime,
    };
}

// Seeks the paused player to each target by the playhead, as a drag or a click of the timeline
// does: input → the canvas showing the target's frame, painted. A seek that shows nothing in 10 s
// counts as missed; after three in a row the video is taken as stuck and the rest are left out.
const seekBoundMs = 10000;
const stuckAfter = 3;

async function playerSeeks({ targets }) {
    const { store, video, canvas } = editorParts();
    const context = canvas.getContext("2d", { willReadFrequently: true });
    const waits = [];
    let missed = 0;
    let inRow = 0;
    let stuck = null;
    for (const { ms, name } of targets) {
        const started = performance.now();
        store.getState().setCurrent(ms);
        let shown = false;
        while (performance.now() - started < seekBoundMs) {
            await frame();
            if (!video.seeking && pixelOf(canvas, context) === name) {
                shown = true;
                break;
            }
        }
        if (shown) {
            inRow = 0;
            waits.push((await painted()) - started);
        } else {
            missed++;
            if (++inRow === stuckAfter) {
                stuck = { atSeek: waits.length + missed, videoSeconds: video.currentTime, seeking: video.seeking };
                break;
            }
        }
        await sleep(50);
    }
    return { waits, missed, stuck, tried: waits.length + missed };
}

// The bare page: the same file in a video of its own, drawn into a canvas of the preview's size
// with one drawImage per new picture (per animation frame where the engine has no picture clock).
function barePage({ src, width, height }) {
    document.querySelector("[data-bare-player]")?.remove();
    const box = document.createElement("div");
    box.dataset.barePlayer = "";
    box.style.cssText = "position:fixed;left:0;top:0;width:100vw;height:100vh;background:#fff;z-index:99999;display:flex;align-items:center;justify-content:center";
    const video = document.createElement("video");
    video.muted = true;
    video.preload = "auto";
    video.playsInline = true;
    video.style.display = "none";
    video.src = src;
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.style.cssText = "width:70vw;height:calc(70vw * 9 / 16)";
    box.append(video, canvas);
    document.body.append(box);
    return { video, canvas, context: canvas.getContext("2d", { willReadFrequently: true }) };
}

async function bareReady(args) {
    const bare = barePage(args);
    await until(() => bare.video.readyState >= 3, "the bare video's data");
    window.__bare = bare;
    return true;
}

async function barePlay() {
    const { video, canvas, context } = window.__bare;
    video.currentTime = 0;
    await until(() => !video.seeking && video.readyState >= 3, "the bare video at 0");
    await sleep(500);
    const names = [];
    const work = [];
    const draw = () => {
        const started = performance.now();
        context.drawImage(video, 0, 0, canvas.width, canvas.height);
        work.push(performance.now() - started);
        names.push(pixelOf(canvas, context));
    };
    const clock = typeof video.requestVideoFrameCallback === "function" ? "requestVideoFrameCallback" : "requestAnimationFrame";
    let running = true;
    const next = () => {
        if (!running) return;
        if (clock === "requestVideoFrameCallback") video.requestVideoFrameCallback(() => { draw(); next(); });
        else requestAnimationFrame(() => { draw(); next(); });
    };
    const before = quality(video);
    const started = performance.now();
    next();
    await video.play();
    await until(() => video.ended, "the bare video's end", 180000);
    running = false;
    return {
        wallMs: performance.now() - started, clock, drawn: names.length, distinct: distinct(names), names, work,
        quality: qualityChange(before, quality(video)),
    };
}

// currentTime → seeked, and on to the frame drawn and painted, for the same targets, bounded as
// the player's are.
async function bareSeeks({ targets }) {
    const { video, canvas, context } = window.__bare;
    const seeked = [];
    const waits = [];
    let missed = 0;
    let inRow = 0;
    let stuck = null;
    let tried = 0;
    for (const { ms, name } of targets) {
        tried++;
        const started = performance.now();
        const landed = await new Promise((resolve) => {
            const bound = setTimeout(() => resolve(false), seekBoundMs);
            video.addEventListener("seeked", () => { clearTimeout(bound); resolve(true); }, { once: true });
            video.currentTime = ms / 1000;
        });
        if (!landed) {
            missed++;
            if (++inRow === stuckAfter) {
                stuck = { atSeek: tried, videoSeconds: video.currentTime, seeking: video.seeking };
                break;
            }
            continue;
        }
        inRow = 0;
        seeked.push(performance.now() - started);
        context.drawImage(video, 0, 0, canvas.width, canvas.height);
        if (pixelOf(canvas, context) !== name) missed++;
        waits.push((await painted()) - started);
        await sleep(50);
    }
    return { seeked, waits, missed, stuck, tried };
}

// The file the editor's screen video plays and the canvas's size, before the editor is left.
const editorSource = () => {
    const { video, canvas } = editorParts();
    return { src: video.currentSrc || video.src, width: canvas.width, height: canvas.height };
};

const phases = { playerPlay, playerSeeks, bareReady, barePlay, bareSeeks };
window.__playerBench = {
    outcome: null,
    editorSource,
    start(name, args) {
        this.outcome = null;
        phases[name](args).then((figures) => { this.outcome = { figures }; }, (error) => { this.outcome = { error: String(error?.stack ?? error) }; });
        return true;
    },
};
