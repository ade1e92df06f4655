// A slider of the editor's inspector dragged at 60 moves a second for a second, input → canvas
// painted p50 and p95, in Chromium (through the test endpoint) and in the shell's own WebKitGTK
// main window (on an X server of the bench's own), next to the preview compositor alone redrawing
// the same change (the floor) in the same page and run. The page is the preview's test harness,
// put into the main window's page: the real inspector beside the real preview canvas, both on the
// document store, over a 1920 × 1080 recording in 16:9; each move sets "Padding" as a drag does
// (its input event) and waits for the frame after the canvas drew that padding. Prints one JSON
// line per engine, with the saves and plans the moves sent and the frames the canvas drew.
//
//   PELLIX_SHELL=build/apps/desktop/pellix node bench/inspector_slider/run.mjs
//   PELLIX_SHELL=… taskset -c 0,1 node bench/inspector_slider/run.mjs     # on two cores
//   … run.mjs --engine=chromium                                            # one engine only

import { execFile } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { startPrivateDisplay } from "../../apps/desktop/ui/e2e/harness/display.mjs";
import { evaluateIn, invokeAs, launchBrowser, openWindow, readySettings, startPellix, waitFor, writeSettings } from "../../apps/desktop/ui/e2e/harness/pellix.mjs";
import { buildPreviewScript } from "../../apps/desktop/ui/e2e/harness/previewPage.mjs";

const run = promisify(execFile);
const moves = 60;

const settings = ({ root, home }) => writeSettings(root, readySettings(home));

// Five seconds of a busy 1080p picture, in 16:9 with the start look's padding, corners and shadow.
async function recording(pellix) {
    const file = path.join(pellix.root, "bench.mp4");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=5",
        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", file]);
    const made = await invokeAs(pellix, "main", "import_video", { path: file });
    const { project } = await invokeAs(pellix, "main", "load_editor", { id: made.id });
    project.style.aspect = "wide";
    await invokeAs(pellix, "main", "save_editor", { id: made.id, project });
    return made;
}

const call = (id) => `return window.previewHarness.sliderBench(${JSON.stringify({ id, moves })});`;

async function inChromium(script) {
    const pellix = await startPellix({ prepare: settings });
    const browser = await launchBrowser();
    try {
        const made = await recording(pellix);
        const window = await openWindow(browser, pellix, { width: 1440, height: 900 });
        await window.page.waitForSelector("aside nav button");
        // The page's policy takes scripts from its own origin only: the harness is served there.
        const address = new URL("bench-harness.js", pellix.info.url).href;
        await window.page.route(address, (route) => route.fulfill({ status: 200, contentType: "text/javascript", body: script }));
        await window.page.addScriptTag({ url: address });
        return await window.page.evaluate((body) => new Function(body)(), call(made.id));
    } finally {
        await browser.close();
        await pellix.stop();
    }
}

async function inWebKit(script) {
    const screen = await startPrivateDisplay();
    const pellix = await startPellix({ env: { DISPLAY: screen.display }, prepare: settings });
    try {
        await waitFor(() => evaluateIn(pellix, "main", "return document.querySelector('aside nav button') !== null;").catch(() => false),
            "the main window's page", 30000);
        const made = await recording(pellix);
        await evaluateIn(pellix, "main", `${script}\nreturn true;`);
        return await evaluateIn(pellix, "main", call(made.id));
    } finally {
        await pellix.stop();
        await screen.stop();
    }
}

const script = await buildPreviewScript();
const cores = (await run("nproc")).stdout.trim();
const only = process.argv.find((argument) => argument.startsWith("--engine="))?.slice("--engine=".length);
for (const [engine, measureIn] of [["chromium", inChromium], ["webkitgtk", inWebKit]]) {
    if (only && only !== engine) continue;
    const figures = await measureIn(script);
    const round = (value) => Number(value.toFixed(2));
    console.log(JSON.stringify({
        engine, cores: Number(cores), load: os.loadavg().map(round), canvas: figures.canvas,
        inspector: { p50: round(figures.inspector.p50), p95: round(figures.inspector.p95), moves: figures.inspector.moves },
        floor: { p50: round(figures.floor.p50), p95: round(figures.floor.p95) },
        p95_vs_floor: round(figures.inspector.p95 / figures.floor.p95),
        drags: { ...figures.drags, counted: figures.counted },
    }));
}
