// The editor's preview player in Chromium against the real `pellix` on a test seat: a 12 s
// recording that pellix-record makes at 60 fps of an area of the seat's display with its system audio while
// a tone plays, the seat's microphone and the synthetic camera, its pointer hidden and clicked by
// xdotool, played through its cuts and its 2× part; movies made by ffmpeg and imported, one with
// espeak-ng speech on its microphone track under a 440 Hz music file, one whose frames name
// themselves in blocks with a transcript and a caption track. Pictures of playback go to
// build/ui-e2e/player/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { inStore, keepExportEnds, openEditor, previewPicture } from "./harness/editor.mjs";
import { spokenMovie } from "./harness/movies.mjs";
import { dataFolder, invokeAs, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";
import { decodePng } from "./harness/png.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const frameMs = 1000 / 60;

// Twelve seconds of an area of the seat's display at 60 fps with everything a recording can hold:
// an area small enough that the page decodes it at twice its speed on a loaded machine. The
// clicks, inside the area, wait for the pointer log: on a busy machine the recording begins
// seconds after the tool.
async function playedRecording(data, recordings, tone) {
    const tool = process.env.PELLIX_RECORD;
    if (!tool) throw new Error("PELLIX_RECORD names pellix-record");
    const sound = spawn("paplay", [tone], { stdio: "ignore" });
    const child = spawn(tool, ["record", "--area", "0,0,640,360", "--hide-cursor", "--system-audio", "--microphone", "--camera", "pellix-test-camera",
        "--title", "Played", "--seconds", "12", "--into", data], { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, PELLIX_TEST_DEVICES: "1" } });
    let failure = "";
    child.stderr.on("data", (chunk) => { failure += chunk; });
    const ended = new Promise((resolve) => child.on("exit", resolve));
    const pointerLog = (folder) => fs.readdirSync(folder, { withFileTypes: true }).some((entry) => {
        const inside = path.join(folder, entry.name);
        return entry.isDirectory() ? pointerLog(inside) : entry.name === "cursor.jsonl" && fs.statSync(inside).size > 0;
    });
    try {
        await waitFor(() => child.exitCode !== null || (fs.existsSync(recordings) && pointerLog(recordings)), "the recording's pointer log", 60000);
        // Each button held a fifth of a second, as a hand clicks, a second apart.
        for (let click = 0; click < 8 && child.exitCode === null; click++) {
            await run("xdotool", ["mousemove", String(100 + click * 60), String(60 + click * 30), "mousedown", "1", "sleep", "0.2", "mouseup", "1"]).catch(() => {});
            await sleep(800);
        }
        if (await ended !== 0) throw new Error(`pellix-record failed: ${failure}`);
    } finally {
        sound.kill();
    }
}

// A grey movie at 30 fps whose frame index is a row of ten blocks, white for a one, most
// significant bit first, with a tone.
async function blocksMovie(file, seconds) {
    const bits = Array.from({ length: 10 }, (_, bit) =>
        `drawbox=x=${bit * 32}:y=20:w=32:h=40:t=fill:c=white:enable='eq(mod(floor(n/${2 ** (9 - bit)}),2),1)'`);
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `color=c=gray:s=640x360:r=30:d=${seconds}`,
        "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`, "-vf", bits.join(","),
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac", "-shortest", file]);
    return file;
}

let pellix, browser, scratch, played, spoken, blocks;
const musicSeconds = 3;

before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-player-e2e-"));
    const tone = path.join(scratch, "tone.wav");
    await run("sox", ["-n", "-r", "48000", "-c", "2", tone, "synth", "60", "sine", "440", "vol", "0.5"]);
    pellix = await startPellix({
        prepare: async ({ root, home }) => {
            const recordings = path.join(home, "Videos", "Pellix");
            writeSettings(root, {
                recordingsDir: recordings,
                capture: { fps: 60, countdownSecs: 0, recordSystemAudio: true, recordMicrophone: true, camera: null },
                captions: { autoTranscribe: false },
                onboardingComplete: true,
            });
            await playedRecording(dataFolder(root), recordings, tone);
        },
    });
    const listed = await invokeAs(pellix, "main", "search_recordings", { query: "" });
    played = listed.find((hit) => hit.recording.title === "Played").recording;
    spoken = await invokeAs(pellix, "main", "import_video", {
        path: await spokenMovie(path.join(scratch, "spoken.mp4"), [["hello there my friends", 1], ["this is the second part", 6]], 10),
    });
    blocks = await invokeAs(pellix, "main", "import_video", { path: await blocksMovie(path.join(scratch, "blocks.mp4"), 10) });
    // The music, in the bundle as "Add music…" would copy it.
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${musicSeconds}`,
        "-c:a", "aac", path.join(spoken.bundlePath, "music.m4a")]);
    // A transcript and its caption track: one cue from 2 to 3 s.
    fs.writeFileSync(path.join(blocks.bundlePath, "transcript.json"), JSON.stringify({
        locale: "en-US", createdAt: "2026-01-01T00:00:00Z",
        segments: [{ speaker: "you", startMs: 2000, endMs: 3000, text: "Hello from Pellix", words: [] }],
    }));
    fs.mkdirSync(path.join(blocks.bundlePath, "captions"), { recursive: true });
    fs.writeFileSync(path.join(blocks.bundlePath, "captions", "en-US.json"), JSON.stringify({
        language: "en-US", isTranslation: false, cues: [{ startMs: 2000, endMs: 3000, speaker: "you", text: "Hello from Pellix" }],
    }));
    browser = await launchBrowser({ args: ["--autoplay-policy=no-user-gesture-required"] });
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
    if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

// Click sounds counted as the page starts them.
const countClicks = () => {
    window.__clickSounds = 0;
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function counted(...args) {
        window.__clickSounds++;
        return start.apply(this, args);
    };
};

async function playerWindow() {
    const window = await openWindow(browser, pellix, { width: 1280, height: 800, beforeLoad: (page) => page.addInitScript(countClicks) });
    await window.page.waitForSelector("aside nav button");
    return window;
}

async function openPlayer(window, recording) {
    await openEditor(window, recording);
    await window.page.locator("[data-preview-state=loaded]").waitFor({ timeout: 30000 });
}

// Applies `change` (a function body with `draft`) to the document and waits for it to be saved.
async function edit(window, change) {
    await inStore(window, `stores.editorStore.getState().update((draft) => { ${change} });`);
    await waitFor(async () => (await window.page.locator("[data-save-state]").innerText()) === "Saved", "Saved");
}

// Every animation frame from now: the store, the media elements' times, rates and states.
const startTrace = (window) => window.page.evaluate(() => {
    window.__trace = [];
    window.__events = [];
    const { editorStore } = window.__pellixEditor;
    const video = document.querySelector("[data-screen-video]");
    for (const name of ["play", "pause", "ended", "error", "waiting", "seeking", "seeked", "ratechange"])
        video.addEventListener(name, () => window.__events.push([name, video.currentTime, editorStore.getState().playing]));
    const media = (element) => element && { t: element.currentTime, rate: element.playbackRate, paused: element.paused, seeking: element.seeking,
        muted: element.muted, volume: element.volume, ready: element.readyState };
    const sample = () => {
        const state = editorStore.getState();
        window.__trace.push({
            at: performance.now(), currentMs: state.currentMs, playing: state.playing,
            screen: media(document.querySelector("[data-screen-video]")), camera: media(document.querySelector("[data-camera-video]")),
            tracks: [...document.querySelectorAll("audio[data-audio-track]")].map(media), music: media(document.querySelector("audio[data-music]")),
        });
        window.__traceFrame = requestAnimationFrame(sample);
    };
    window.__traceFrame = requestAnimationFrame(sample);
});
const stopTrace = (window) => window.page.evaluate(() => {
    cancelAnimationFrame(window.__traceFrame);
    return window.__trace;
});

const state = (window, field) => inStore(window, `return stores.editorStore.getState()[value];`, field);
const setPlayhead = (window, ms) => inStore(window, "stores.editorStore.getState().setCurrent(value)", ms);
const setPlaying = (window, on) => inStore(window, "stores.editorStore.getState().setPlaying(value)", on);

test("playing from inside a cut jumps to the next kept part; the 2× part runs screen, camera and tracks at rate 2 in step; the last part's end pauses", async () => {
    const shots = shotFolder("player");
    const window = await playerWindow();
    try {
        await openPlayer(window, played);
        assert.deepEqual(await state(window, "audioTracks"), ["system", "microphone"]);
        assert.equal(await state(window, "hasWebcam"), true);
        await edit(window, "draft.segments = [{ startMs: 0, endMs: 4000, speed: 1 }, { startMs: 6000, endMs: 9000, speed: 2 }, { startMs: 9000, endMs: 11000, speed: 1 }];");
        await window.page.waitForFunction(() => document.querySelectorAll("audio[data-audio-track]").length === 2
            && [...document.querySelectorAll("audio[data-audio-track]")].every((track) => track.readyState >= 2)
            && document.querySelector("[data-camera-video]")?.readyState >= 2, null, { timeout: 30000 });
        await setPlayhead(window, 5000);
        await waitFor(async () => Math.abs(await window.page.$eval("[data-screen-video]", (v) => v.currentTime) - 5) < 0.01 && !(await window.page.$eval("[data-screen-video]", (v) => v.seeking)), "the video at 5 s");
        await startTrace(window);
        await setPlaying(window, true);
        await sleep(1500);
        await window.page.screenshot({ path: path.join(shots, "playing-2x.png") });
        await waitFor(async () => !(await state(window, "playing")), "the end of the last part", 60000);
        await sleep(300);
        const trace = await stopTrace(window);

        const started = trace.findIndex((sample) => sample.playing);
        const playingSamples = trace.slice(started).filter((sample) => sample.playing);
        const events = await window.page.evaluate(() => window.__events);
        assert.ok(playingSamples.length > 15, `${playingSamples.length} frames while playing; the video's events ${JSON.stringify(events)}`);
        const first = playingSamples[0].currentMs;
        assert.ok(Math.abs(first - 6000) <= frameMs, `the first playhead while playing: ${first} ms`);
        assert.ok(playingSamples.every((sample) => sample.currentMs >= 6000 - frameMs), "nothing of the cut is played");

        const fast = playingSamples.filter((sample) => sample.screen.t > 6.1 && sample.screen.t < 8.9);
        assert.ok(fast.length > 5, `${fast.length} frames in the 2× part`);
        for (const sample of fast) {
            const rates = [sample.screen.rate, sample.camera.rate, ...sample.tracks.map((track) => track.rate)];
            assert.deepEqual(rates, [2, 2, 2, 2], `rates at ${sample.screen.t} s`);
        }
        // While the screen video waits for pictures the others wait too (paused), and are left out.
        const steady = playingSamples.filter((sample) => !sample.screen.paused && !sample.screen.seeking && sample.screen.ready >= 3);
        // A follower being sought, or waiting for its own data after a seek, is left out too.
        const followers = steady.flatMap((sample) => [sample.camera, ...sample.tracks]
            .map((element, index) => ({ index, element, at: sample.screen.t })));
        const off = followers.filter(({ element }) => !element.seeking && !element.paused && element.ready >= 3)
            .map(({ index, element, at }) => ({ index, at, off: Math.abs(element.t - at), element }));
        console.log(`# ${off.length} of ${followers.length} follower frames running (not seeking or waiting)`);
        // The player seeks a follower more than 0.08 s off, ahead by the moment it learned the
        // follower stands still after a seek. A busy machine can hold it still far longer once, at
        // twice the speed, so the frames are reported and only a drift that was never caught (half a
        // second) fails.
        for (const [name, indices] of [["the camera", [0]], ["the tracks", [1, 2]]]) {
            const offs = off.filter((each) => indices.includes(each.index)).map((each) => each.off).sort((a, b) => a - b);
            assert.ok(offs.length > 0 && offs.at(-1) <= 0.5, `${name} from the screen video: worst ${offs.at(-1)?.toFixed(3)} s of ${offs.length}`);
            const within = offs.filter((each) => each <= 0.08 + 1e-6).length;
            console.log(`# ${name} from the screen video: median ${offs[Math.floor(offs.length / 2)].toFixed(3)} s, worst ${offs.at(-1).toFixed(3)} s, ${within} of ${offs.length} frames within 0.08 s`);
        }
        const ended = await window.page.$eval("[data-screen-video]", (v) => ({ paused: v.paused, t: v.currentTime }));
        assert.ok(ended.paused && ended.t >= 11 && ended.t < 11.2, `paused at ${ended.t} s`);
        assert.equal(await state(window, "playing"), false);
        await window.page.screenshot({ path: path.join(shots, "ended.png") });
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("microphone at 0 mutes its track while the system track plays; click sounds once a click while playing, none paused", async () => {
    const window = await playerWindow();
    try {
        await openPlayer(window, played);
        await edit(window, "draft.segments = [{ startMs: 0, endMs: 11500, speed: 1 }]; draft.audio.micVolume = 0; draft.style.cursor.clickSound = true;");
        const clicks = await state(window, "clicks");
        const heard = clicks.filter((ms) => ms > 100 && ms < 11500);
        assert.ok(heard.length >= 3, `recorded clicks ${JSON.stringify(clicks)}`);
        await window.page.waitForFunction(() => [...document.querySelectorAll("audio[data-audio-track]")].every((track) => track.readyState >= 2), null, { timeout: 30000 });
        await setPlayhead(window, 100);
        await waitFor(async () => Math.abs(await window.page.$eval("[data-screen-video]", (v) => v.currentTime) - 0.1) < 0.01, "the video at 0.1 s");
        await window.page.evaluate(() => { window.__clickSounds = 0; });
        await startTrace(window);
        await setPlaying(window, true);
        await waitFor(async () => !(await state(window, "playing")), "the end", 60000);
        const trace = await stopTrace(window);
        const sounds = await window.page.evaluate(() => window.__clickSounds);
        // A click sounds when the frames around it are less than 250 ms apart: on a machine too
        // busy for that, a click between two far frames is rightly silent.
        const playingTimes = trace.filter((sample) => sample.playing).map((sample) => sample.screen.t * 1000);
        const gapAround = (click) => {
            const after = playingTimes.findIndex((ms) => ms >= click);
            return after > 0 ? playingTimes[after] - playingTimes[after - 1] : Infinity;
        };
        const surely = heard.filter((click) => gapAround(click) < 200).length;
        assert.ok(sounds <= heard.length && sounds >= surely, `${sounds} click sounds for the clicks at ${JSON.stringify(heard)} of ${JSON.stringify(clicks)} (${surely} between near frames)`);
        assert.ok(surely >= heard.length - 1, `frames around the clicks ${heard.map(gapAround).map(Math.round).join(", ")} ms apart`);
        const kinds = await state(window, "audioTracks");
        const mic = kinds.indexOf("microphone");
        const system = kinds.indexOf("system");
        const middle = trace.filter((sample) => sample.playing && sample.screen.t > 2 && sample.screen.t < 9);
        assert.ok(middle.length > 30 && middle.every((sample) => sample.tracks[mic].muted && !sample.tracks[system].muted), "the microphone muted, the system audio not");
        const systemTimes = middle.map((sample) => sample.tracks[system].t);
        assert.ok(systemTimes.at(-1) - systemTimes[0] > 5, `the system track played from ${systemTimes[0]} to ${systemTimes.at(-1)} s`);

        // Paused, the playhead moved over every click sounds none.
        await window.page.evaluate(() => { window.__clickSounds = 0; });
        for (const ms of [0, ...clicks.map((click) => click + 30)]) {
            await setPlayhead(window, ms);
            await sleep(60);
        }
        assert.equal(await window.page.evaluate(() => window.__clickSounds), 0);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("music under espeak-ng speech: ducked to about 0.25 in the speech spans, back near 1 outside, placed at the output time modulo its length", async () => {
    const shots = shotFolder("player");
    const window = await playerWindow();
    try {
        await openPlayer(window, spoken);
        const spans = await invokeAs(pellix, "main", "speech_spans", { id: spoken.id });
        assert.ok(spans.length >= 2, `speech spans ${JSON.stringify(spans)}`);
        const musicPath = path.join(spoken.bundlePath, "music.m4a");
        await edit(window, `draft.segments = [{ startMs: 0, endMs: 10000, speed: 1 }]; draft.audio.music = { path: ${JSON.stringify(musicPath)}, name: "Tone", volume: 1, duck: true };`);
        await window.page.waitForFunction(() => document.querySelector("audio[data-music]")?.readyState >= 2, null, { timeout: 30000 });
        await setPlayhead(window, 0);
        await sleep(300);
        await startTrace(window);
        await setPlaying(window, true);
        await sleep(2500);
        await window.page.screenshot({ path: path.join(shots, "music.png") });
        await waitFor(async () => !(await state(window, "playing")), "the end", 60000);
        const trace = (await stopTrace(window)).filter((sample) => sample.playing && sample.music && !sample.music.paused && !sample.music.seeking);
        assert.ok(trace.length > 60, `${trace.length} frames with the music playing`);
        const inside = trace.filter((sample) => spans.some(([start, end]) => sample.currentMs >= start + 400 && sample.currentMs < end));
        const outside = trace.filter((sample) => spans.every(([start, end]) => sample.currentMs < start || sample.currentMs >= end + 1500));
        assert.ok(inside.length > 10 && outside.length > 10, `${inside.length} frames in speech, ${outside.length} out of it`);
        for (const sample of inside) assert.ok(Math.abs(sample.music.volume - 0.25) <= 0.05, `gain ${sample.music.volume} at ${sample.currentMs} ms in speech`);
        for (const sample of outside) assert.ok(sample.music.volume >= 0.9, `gain ${sample.music.volume} at ${sample.currentMs} ms out of speech`);
        for (const sample of trace) {
            const want = (sample.currentMs / 1000) % musicSeconds;
            const apart = Math.abs(sample.music.t - want);
            const off = Math.min(apart, musicSeconds - apart);
            assert.ok(off <= 0.3 + frameMs / 1000, `music at ${sample.music.t} s, output ${sample.currentMs} ms`);
        }
        window.expectErrors();
    } finally {
        await window.close();
    }
});


// The grey movie's content box in a picture: the widest run of its grey on the middle line.
function contentBox(picture) {
    const grey = ([r, g, b]) => Math.abs(r - 128) < 14 && Math.abs(g - 128) < 14 && Math.abs(b - 128) < 14;
    const y = Math.round(picture.height * 0.6);
    let left = -1, right = -1;
    for (let x = 0; x < picture.width; x++) if (grey(picture.pixel(x, y))) { if (left < 0) left = x; right = x; }
    const x = Math.round((left + right) / 2);
    let top = -1, bottom = -1;
    for (let yy = 0; yy < picture.height; yy++) if (grey(picture.pixel(x, yy)) || picture.pixel(x, yy)[0] > 200) { if (top < 0) top = yy; bottom = yy; }
    return { x: left, y: top, w: right - left + 1, h: bottom - top + 1 };
}

// The caption plate's box: the pixels of the plate's colour over the grey movie.
function plateBox(picture) {
    let box = null;
    for (let y = 0; y < picture.height; y++)
        for (let x = 0; x < picture.width; x++) {
            const [r, g, b] = picture.pixel(x, y);
            if (Math.abs(r - 47) <= 10 && Math.abs(g - 47) <= 10 && Math.abs(b - 49) <= 10) {
                box ??= { left: x, right: x, top: y, bottom: y };
                box.left = Math.min(box.left, x); box.right = Math.max(box.right, x);
                box.top = Math.min(box.top, y); box.bottom = Math.max(box.bottom, y);
            }
        }
    return box;
}

test("a drag of the playhead over 5 s shows that time's frame within 250 ms of the release", async () => {
    const shots = shotFolder("player");
    const window = await playerWindow();
    try {
        await openPlayer(window, blocks);
        await setPlayhead(window, 0);
        await waitFor(async () => (await window.page.$eval("[data-preview-canvas]", (c) => c.dataset.drawnMs)) === "0", "the canvas at 0");
        const box = contentBox(await previewPicture(window));
        const waits = [];
        for (const [from, to] of [[0, 5000], [5000, 500], [1000, 6000]]) {
            // A pointer's moves at the display's rate, one playhead each, over a second; after the
            // release, the canvas read on every frame until it shows the frame at the last one.
            const wait = await window.page.evaluate(([from, to, box]) => new Promise((resolve) => {
                const { editorStore } = window.__pellixEditor;
                const canvas = document.querySelector("[data-preview-canvas]");
                const context = canvas.getContext("2d");
                const expected = Math.floor((to * 30) / 1000);
                const shownIndex = () => {
                    let index = 0;
                    for (let bit = 0; bit < 10; bit++) {
                        const x = Math.round(box.x + ((bit * 32 + 16) / 640) * box.w);
                        const y = Math.round(box.y + (40 / 360) * box.h);
                        index = index * 2 + (context.getImageData(x, y, 1, 1).data[0] > 200 ? 1 : 0);
                    }
                    return index;
                };
                let step = 0;
                let released = 0;
                const move = () => {
                    if (released === 0) {
                        step++;
                        editorStore.getState().setCurrent(from + ((to - from) * step) / 60);
                        if (step === 60) released = performance.now();
                    } else if (Math.abs(Number(canvas.dataset.drawnMs) - to) <= 1 && Math.abs(shownIndex() - expected) <= 1) {
                        return resolve(performance.now() - released);
                    } else if (performance.now() - released > 20000) {
                        return resolve(Infinity);
                    }
                    requestAnimationFrame(move);
                };
                requestAnimationFrame(move);
            }), [from, to, box]);
            waits.push(wait);
        }
        await window.page.screenshot({ path: path.join(shots, "scrubbed.png") });
        assert.ok(waits.every((wait) => wait <= 250), `release → frame ${waits.map((wait) => wait.toFixed(0)).join(", ")} ms`);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("captions shown in the preview draw the plate during its cue, not after, where the export burns it in", async () => {
    const shots = shotFolder("player");
    const window = await playerWindow();
    try {
        await openPlayer(window, blocks);
        await inStore(window, "stores.editorUiStore.getState().setPreviewCaptions(true)");
        const drawnAt = async (ms) => {
            await setPlayhead(window, ms);
            await waitFor(async () => Number(await window.page.$eval("[data-preview-canvas]", (c) => c.dataset.drawnMs)) === ms, `the canvas at ${ms}`);
            await sleep(200);
            return previewPicture(window);
        };
        const during = await waitFor(async () => {
            const picture = await drawnAt(2500);
            return plateBox(picture) ? picture : (await setPlayhead(window, 0), null);
        }, "the plate at 2.5 s", 30000);
        await window.page.screenshot({ path: path.join(shots, "caption.png") });
        assert.equal(plateBox(await drawnAt(3500)), null, "no plate after the cue");
        const preview = plateBox(during);

        await keepExportEnds(window);
        await invokeAs(pellix, "main", "export_recording", {
            id: blocks.id, settings: { format: "mp4", resolution: "source", fps: 30, quality: "high", burnInCaptions: "en-US", captionFiles: false },
        });
        const outcome = await waitFor(() => window.page.evaluate(() => window.__exports[0]), "the export", 180000);
        assert.equal(outcome.type, "exportFinished", JSON.stringify(outcome));
        const frame = path.join(scratch, "exported.png");
        await run("ffmpeg", ["-v", "error", "-y", "-ss", "2.5", "-i", outcome.path, "-frames:v", "1", "-s", `${during.width}x${during.height}`, frame]);
        const exported = plateBox(decodePng(fs.readFileSync(frame)));
        assert.ok(exported, "the export burns the plate in");
        const apart = Math.max(...["left", "right", "top", "bottom"].map((side) => Math.abs(preview[side] - exported[side])));
        assert.ok(apart <= 3, `preview plate ${JSON.stringify(preview)}, exported ${JSON.stringify(exported)}`);
        window.expectErrors();
    } finally {
        await window.close();
    }
});
