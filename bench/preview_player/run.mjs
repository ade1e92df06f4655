// The editor's preview player playing and seeking a 20 s 1080p60 screen recording, in Chromium
// (through the test endpoint) and in the shell's own WebKitGTK main window (on an X server of the
// bench's own), next to a bare page drawing the same file with one drawImage a picture, in the
// same run. The recording is made here by pellix-record of an X server showing ffplay full-screen,
// whose picture changes colour 60 times a second: the colour names the frame, so the frames drawn
// are told apart by reading one pixel of the canvas.
//
// Playing: the player's animation-frame tick (with its draw) p50 and p95, the distinct frames
// drawn against the recording's, the dropped frames the video reports, and the CPU of the engine's
// processes over the playback. Seeking: 100 playhead moves, input → the new frame painted, against
// the bare video's currentTime → seeked.
//
//   bash scripts/with-test-services.sh env PELLIX_SHELL=build/apps/desktop/pellix \
//       PELLIX_RECORD=build/tools/pellix-record/pellix-record node bench/preview_player/run.mjs
//   … taskset -c 0,1 node bench/preview_player/run.mjs       # on two cores
//   … run.mjs --engine=chromium                               # one engine only
//   PELLIX_PLAYER_BENCH_OUT=/tmp/player … run.mjs             # every figure in /tmp/player-<engine>.json

import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { startPrivateDisplay } from "../../apps/desktop/ui/e2e/harness/display.mjs";
import { openEditor, openEditorInView } from "../../apps/desktop/ui/e2e/harness/editor.mjs";
import { dataFolder, evaluateIn, interfaceShown, invokeAs, launchBrowser, openWindow, startPellix, waitFor, writeSettings } from "../../apps/desktop/ui/e2e/harness/pellix.mjs";
import { pageScript } from "../page_runs.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const seconds = 20;
const seekCount = 100;
const only = process.argv.find((argument) => argument.startsWith("--engine="))?.slice("--engine=".length);
const script = pageScript(new URL("./measure.js", import.meta.url));
for (const name of ["PELLIX_SHELL", "PELLIX_RECORD"]) if (!process.env[name]) throw new Error(`${name} is not set`);

const percentile = (values, p) => {
    const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
    return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] : NaN;
};
const colourName = (r, g, b) => 16 * Math.round(r / 85) + 4 * Math.round(g / 85) + Math.round(b / 85);
const distinct = (names) => names.filter((name, index) => index === 0 || name !== names[index - 1]).length;

// The colour source: four levels a channel, the frame number counting through them, scaled to
// the whole screen by ffplay.
const colours = "color=s=16x16:r=60,geq=r='85*mod(floor(N/16)\\,4)':g='85*mod(floor(N/4)\\,4)':b='85*mod(N\\,4)',format=rgb24";

async function makeRecording(scratch) {
    const screen = await startPrivateDisplay({ windowManager: false });
    const player = spawn("ffplay", ["-v", "error", "-an", "-noborder", "-left", "0", "-top", "0", "-x", "1920", "-y", "1080", "-f", "lavfi", colours],
        { env: screen.env, stdio: "ignore" });
    try {
        await waitFor(async () => (await screen.x("xwininfo", ["-root", "-tree"]).catch(() => "")).includes("1920x1080+0+0"), "ffplay full-screen", 30000);
        await screen.x("xdotool", ["mousemove", "1919", "1079"]);
        const recordingsDir = path.join(scratch, "recordings");
        writeSettings(scratch, {
            recordingsDir, onboardingComplete: true, captions: { autoTranscribe: false },
            capture: { fps: 60, countdownSecs: 0, recordSystemAudio: false, recordMicrophone: false, camera: null },
        });
        const started = Date.now();
        await run(process.env.PELLIX_RECORD, ["record", "--display", "main", "--hide-cursor", "--title", "Colours", "--seconds", String(seconds),
            "--into", dataFolder(scratch)], { env: { ...screen.env, HOME: scratch } });
        const bundle = fs.readdirSync(recordingsDir).find((name) => name.endsWith(".pellix"));
        console.log(`recorded in ${((Date.now() - started) / 1000).toFixed(1)} s`);
        return path.join(recordingsDir, bundle, "recording.mov");
    } finally {
        player.kill("SIGTERM");
        await waitFor(() => player.exitCode !== null || player.signalCode !== null, "ffplay to end");
        await screen.stop();
    }
}

// The recording's frames: each one's time (from its first) and the name its colour gives.
async function framesOf(movie) {
    const { stdout: times } = await run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time",
        "-of", "csv=p=0", movie], { maxBuffer: 64 << 20 });
    const { stdout: pixels } = await run("ffmpeg", ["-v", "error", "-i", movie, "-vf", "crop=2:2:960:324,format=rgb24", "-f", "rawvideo", "-"],
        { encoding: "buffer", maxBuffer: 64 << 20 });
    const at = times.trim().split("\n").map(Number);
    const frames = at.map((time, index) => {
        const offset = index * 12;
        return { ms: (time - at[0]) * 1000, name: colourName(pixels[offset], pixels[offset + 1], pixels[offset + 2]) };
    });
    return frames.slice(0, Math.floor(pixels.length / 12));
}

// 100 frames to seek to, spread over the recording by a fixed sequence, each named differently
// from the one before; the playhead goes to the middle of the frame's time.
function seekTargets(frames) {
    const targets = [];
    let seed = 12345;
    let previous = -1;
    while (targets.length < seekCount) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        const index = 1 + (seed % (frames.length - 31));
        const frame = frames[index];
        if (frame.name === previous) continue;
        const end = frames[index + 1].ms;
        targets.push({ ms: Math.round((frame.ms + end) / 2), name: frame.name });
        previous = frame.name;
    }
    return targets;
}

// CPU seconds of a process and its descendants, from /proc.
function treeCpuSeconds(root) {
    const stats = new Map();
    for (const entry of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const text = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
            const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
            stats.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
        } catch {
            // ended meanwhile
        }
    }
    const inTree = (pid) => {
        for (let at = pid; at > 1; at = stats.get(at)?.parent ?? 0) if (at === root) return true;
        return false;
    };
    let ticks = 0;
    for (const [pid, { ticks: own }] of stats) if (inTree(pid)) ticks += own;
    return ticks / 100;
}

// Chromium's first process: the child of this one that Playwright started.
function browserPid() {
    for (const entry of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const text = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
            const parent = Number(text.slice(text.lastIndexOf(")") + 2).split(" ")[1]);
            if (parent === process.pid && fs.readFileSync(`/proc/${entry}/cmdline`, "utf8").includes("--remote-debugging-pipe")) return Number(entry);
        } catch {
            // ended meanwhile
        }
    }
    throw new Error("no Chromium process under this one");
}

// Runs a phase of measure.js in the page, asking after it every second, with the CPU of the
// engine's processes over it (as a share of one core).
async function phase(engine, name, args = {}) {
    const cpuBefore = treeCpuSeconds(engine.pid);
    const started = Date.now();
    await engine.evaluate(`return window.__playerBench.start(${JSON.stringify(name)}, ${JSON.stringify(args)});`);
    let outcome = null;
    await waitFor(async () => {
        await sleep(1000);
        outcome = await engine.evaluate("return window.__playerBench.outcome;").catch(() => null);
        return outcome !== null;
    }, name, 600000);
    if (outcome.error) throw new Error(`${name}: ${outcome.error}`);
    return { ...outcome.figures, cpu: (treeCpuSeconds(engine.pid) - cpuBefore) / ((Date.now() - started) / 1000) };
}

async function measure(engine, frames, targets) {
    await waitFor(() => engine.evaluate("return document.querySelector('[data-preview-state]')?.dataset.previewState === 'loaded' "
        + "&& document.querySelector('[data-screen-video]').readyState >= 3;").catch(() => false), "the player loaded", 60000);
    await engine.evaluate(`${script}\nreturn true;`);
    // Seeks first: in WebKitGTK a video played to its end never lands a seek again (it stays
    // seeking, with no "seeked"), the bare one as the player's.
    const seeks = await phase(engine, "playerSeeks", { targets });
    const play = await phase(engine, "playerPlay");
    const source = await engine.evaluate("return window.__playerBench.editorSource();");
    // The bare page takes the editor's place: the editor, and its player, are gone meanwhile.
    await engine.evaluate("window.__pellixEditor.routeStore.getState().navigate('library'); return true;");
    await waitFor(() => engine.evaluate("return document.querySelector('[data-screen-video]') === null;"), "the editor closed");
    await engine.evaluate(`${script}\nreturn true;`);
    await phase(engine, "bareReady", source);
    const bareSeeks = await phase(engine, "bareSeeks", { targets });
    const barePlay = await phase(engine, "barePlay");
    return { play, seeks, barePlay, bareSeeks, canvas: [source.width, source.height] };
}

async function importedRecording(pellix, movie) {
    const recording = await invokeAs(pellix, "main", "import_video", { path: movie });
    const { project } = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
    await invokeAs(pellix, "main", "save_editor", { id: recording.id, project });
    return recording;
}

const settings = ({ root, home }) => writeSettings(root, {
    recordingsDir: path.join(home, "Videos", "Pellix"), captions: { autoTranscribe: false }, onboardingComplete: true,
});

async function inChromium(movie, frames, targets) {
    const pellix = await startPellix({ prepare: settings });
    const browser = await launchBrowser({ args: ["--autoplay-policy=no-user-gesture-required"] });
    try {
        const recording = await importedRecording(pellix, movie);
        const window = await openWindow(browser, pellix, { width: 1280, height: 800 });
        await window.page.waitForSelector("aside nav button");
        await openEditor(window, recording);
        const engine = {
            pid: browserPid(),
            evaluate: (body) => window.page.evaluate(`(async () => {${body}})()`),
        };
        return await measure(engine, frames, targets);
    } finally {
        await browser.close();
        await pellix.stop();
    }
}

async function inWebKit(movie, frames, targets) {
    const screen = await startPrivateDisplay();
    const pellix = await startPellix({ env: { DISPLAY: screen.display }, prepare: settings });
    try {
        await interfaceShown(pellix, "main", 60000);
        const recording = await importedRecording(pellix, movie);
        await openEditorInView(pellix, recording);
        const engine = { pid: pellix.child.pid, evaluate: (body) => evaluateIn(pellix, "main", body) };
        return await measure(engine, frames, targets);
    } finally {
        await pellix.stop();
        await screen.stop();
    }
}

const f = (value, digits = 1) => (Number.isFinite(value) ? value.toFixed(digits) : "–");
const load = () => os.loadavg().map((value) => value.toFixed(2)).join(" ");

function report(name, figures, frames) {
    const { play, seeks, barePlay, bareSeeks } = figures;
    const recorded = distinct(frames.map((frame) => frame.name));
    // WebKitGTK has the call but counts nothing (0 of 0).
    const dropped = (q) => (!q ? "n/a" : q.total === 0 ? "not counted" : `${q.dropped} of ${q.total}`);
    const seekP95 = percentile(seeks.waits, 0.95);
    const bareSeekedP95 = percentile(bareSeeks.seeked, 0.95);
    const rows = [
        ["loop work/frame p50 (ms)", f(percentile(play.work, 0.5), 2), "", f(percentile(barePlay.work, 0.5), 2)],
        ["loop work/frame p95 (ms)", f(percentile(play.work, 0.95), 2), "< 16.7", f(percentile(barePlay.work, 0.95), 2)],
        ["frames drawn (distinct/recorded)", `${play.distinct}/${recorded} (${f((100 * play.distinct) / recorded)} %)`, ">= 98 %",
            `${barePlay.distinct}/${recorded} (${f((100 * barePlay.distinct) / recorded)} %)`],
        ["draws (all)", String(play.drawn), "", String(barePlay.drawn)],
        ["dropped (video's own count)", dropped(play.quality), "0", dropped(barePlay.quality)],
        ["CPU over playback (cores)", `${f(play.cpu, 2)} (${f(play.cpu / barePlay.cpu, 2)}x bare)`, "<= 1.3x bare", f(barePlay.cpu, 2)],
        ["playback wall (s)", f(play.wallMs / 1000), "", f(barePlay.wallMs / 1000)],
        ["seek p50 (ms)", f(percentile(seeks.waits, 0.5)), "", `${f(percentile(bareSeeks.seeked, 0.5))} seeked, ${f(percentile(bareSeeks.waits, 0.5))} painted`],
        ["seek p95 (ms)", `${f(seekP95)} (${f(seekP95 / bareSeekedP95, 2)}x bare)`, `< 150, <= ${f(1.2 * bareSeekedP95 + 16)}`,
            `${f(bareSeekedP95)} seeked, ${f(percentile(bareSeeks.waits, 0.95))} painted`],
        ["seeks missing their frame", `${seeks.missed} of ${seeks.tried}`, "0",
            `${bareSeeks.missed} of ${bareSeeks.tried}`],
    ];
    const stuck = (who, at) => at && console.log(`${who}: the video stuck seeking at seek ${at.atSeek} (at ${f(at.videoSeconds, 3)} s, seeking ${at.seeking}); the rest left out`);
    console.log(`\n${name}: canvas ${figures.canvas.join(" × ")}, bare page draws on ${barePlay.clock}; player ticks ${play.ticks} (${play.otherCallbacks} other frame callbacks)`);
    console.log(`${"figure".padEnd(34)} ${"player".padEnd(26)} ${"target".padEnd(16)} bare page`);
    for (const [label, value, target, bare] of rows) console.log(`${label.padEnd(34)} ${value.padEnd(26)} ${target.padEnd(16)} ${bare}`);
    stuck("player", seeks.stuck);
    stuck("bare page", bareSeeks.stuck);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-player-bench-"));
try {
    const cores = (await run("nproc")).stdout.trim();
    console.log(`preview player, ${seconds} s 1920 × 1080 at 60 fps, ${cores} cores; ${(await run("uptime")).stdout.trim()}`);
    const movie = await makeRecording(scratch);
    const frames = await framesOf(movie);
    const span = frames.at(-1).ms / 1000;
    console.log(`the recording: ${frames.length} frames over ${span.toFixed(2)} s (${f(frames.length / span)} fps), ${distinct(frames.map((frame) => frame.name))} distinct pictures`);
    const targets = seekTargets(frames);
    for (const [name, measureIn] of [["chromium", inChromium], ["webkitgtk", inWebKit]]) {
        if (only && only !== name) continue;
        const figures = await measureIn(movie, frames, targets);
        report(name, figures, frames);
        if (process.env.PELLIX_PLAYER_BENCH_OUT) fs.writeFileSync(`${process.env.PELLIX_PLAYER_BENCH_OUT}-${name}.json`, JSON.stringify({ figures, frames }));
        console.log(`load: ${load()}`);
    }
    console.log(`\n${(await run("uptime")).stdout.trim()}`);
} finally {
    fs.rmSync(scratch, { recursive: true, force: true });
}
