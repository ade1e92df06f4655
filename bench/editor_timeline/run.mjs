// The editor's timeline on a document of 1,000 kept parts and 1,000 zoom regions, in Chromium
// (through the test endpoint) and in the shell's own WebKitGTK main window (on an X server of
// the bench's own): the first paint, and a zoom region dragged at 60 moves a second, move → paint
// p50 and p95, next to a bare page moving one of 2,000 divs in the same page; with the saves and
// plans one drag sent. Prints one JSON line per engine.
//
//   PELLIX_SHELL=build/apps/desktop/pellix node bench/editor_timeline/run.mjs
//   PELLIX_SHELL=… taskset -c 0,1 node bench/editor_timeline/run.mjs     # on two cores
//   … run.mjs --engine=chromium                                            # one engine only

import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { startPrivateDisplay } from "../../apps/desktop/ui/e2e/harness/display.mjs";
import { evaluateIn, invokeAs, launchBrowser, openWindow, startPellix, waitFor, writeSettings } from "../../apps/desktop/ui/e2e/harness/pellix.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const measure = fs.readFileSync(new URL("./measure.js", import.meta.url), "utf8");
const parts = 1000;
const durationMs = parts * 1000;

// A recording as long as the document needs (a still picture at one frame a second), and its
// document of kept parts 800 ms long with 200 ms cut after each, and a zoom region in each.
async function longRecording(pellix) {
    const file = path.join(pellix.root, "long.mp4");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `color=c=gray:s=64x36:r=1:d=${durationMs / 1000}`,
        "-c:v", "libx264", "-pix_fmt", "yuv420p", file]);
    const recording = await invokeAs(pellix, "main", "import_video", { path: file });
    const { project } = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
    project.segments = Array.from({ length: parts }, (_, index) => ({ startMs: index * 1000, endMs: index * 1000 + 800, speed: 1 }));
    project.zoom.regions = Array.from({ length: parts }, (_, index) => ({
        startMs: index * 1000 + 100, endMs: index * 1000 + 700, scale: 2, focus: { type: "point", x: 0.5, y: 0.5 }, loupe: false,
    }));
    await invokeAs(pellix, "main", "save_editor", { id: recording.id, project });
    return recording;
}

const settings = ({ root, home }) => writeSettings(root, {
    recordingsDir: path.join(home, "Videos", "Pellix"),
    captions: { autoTranscribe: false },
    onboardingComplete: true,
});

async function inChromium() {
    const pellix = await startPellix({ prepare: settings });
    const browser = await launchBrowser();
    try {
        const recording = await longRecording(pellix);
        const window = await openWindow(browser, pellix, { width: 1280, height: 800 });
        await window.page.waitForSelector("aside nav button");
        const figures = await window.page.evaluate(([body, id]) => new Function("recordingId", `return (async () => {${body}})();`)(id),
            [measure, recording.id]);
        return figures;
    } finally {
        await browser.close();
        await pellix.stop();
    }
}

async function inWebKit() {
    const screen = await startPrivateDisplay();
    const pellix = await startPellix({ env: { DISPLAY: screen.display }, prepare: settings });
    try {
        await waitFor(() => evaluateIn(pellix, "main", "return document.querySelector('aside nav button') !== null;").catch(() => false),
            "the main window's page", 30000);
        const recording = await longRecording(pellix);
        // The measure runs longer than one request to the endpoint may wait (the window's replies
        // to the plans of a long document are slow): it is started, then asked after until done.
        await evaluateIn(pellix, "main", `const recordingId = ${JSON.stringify(recording.id)};
            window.__timelineBench = null;
            (async () => {${measure}})().then((figures) => { window.__timelineBench = { figures }; },
                (error) => { window.__timelineBench = { error: String(error) }; });
            return true;`);
        let outcome = null;
        // Seldom, so that the asking stays out of the moves measured.
        await waitFor(async () => {
            await sleep(5000);
            outcome = await evaluateIn(pellix, "main", "return window.__timelineBench;").catch(() => null);
            return outcome !== null;
        }, "the measure in the window", 900000);
        if (outcome.error) throw new Error(outcome.error);
        return outcome.figures;
    } finally {
        await pellix.stop();
        await screen.stop();
    }
}

const cores = (await run("nproc")).stdout.trim();
const only = process.argv.find((argument) => argument.startsWith("--engine="))?.slice("--engine=".length);
for (const [engine, measureIn] of [["chromium", inChromium], ["webkitgtk", inWebKit]]) {
    if (only && only !== engine) continue;
    const figures = await measureIn();
    const ratio = figures.editor.p95 / figures.bare.p95;
    console.log(JSON.stringify({ engine, cores: Number(cores), ...figures, p95_vs_bare: Number(ratio.toFixed(2)) }));
}
