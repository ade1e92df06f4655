// The preview compositor's time per frame at 1920 × 1080, for a document with most of the
// frame's parts on (D1: padding, corners, gradient, 2× zoom, highlight, click ring, a moving cursor
// with its trail, camera bubble, keys) and one with the slow ones (D2: shadow, blurred picture
// background, blur mask, loupe, phone, inset), next to a bare page drawing the same picture with
// one drawImage, in the same run: in Chromium, and in the shell's own WebKitGTK main window on an
// X server of the bench's own. Every frame draws new ImageBitmaps of the screen and camera
// pictures, as the preview does from its videos, and waits for its pixels (a one-pixel read), so
// the figures include the drawing itself.
//
//   PELLIX_SHELL=build/apps/desktop/pellix node bench/preview_compositor_bench.mjs [frames]
//   PELLIX_SHELL=… taskset -c 0,1 node bench/preview_compositor_bench.mjs     # on two cores
//   … preview_compositor_bench.mjs --engine=chromium                          # one engine only

import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const ui = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../apps/desktop/ui");
const { startPrivateDisplay } = await import(path.join(ui, "e2e/harness/display.mjs"));
const { evaluateIn, launchBrowser, startPellix, waitFor } = await import(path.join(ui, "e2e/harness/pellix.mjs"));
const { buildPreviewPage, buildPreviewScript, routePreviewPage } = await import(path.join(ui, "e2e/harness/previewPage.mjs"));

const frames = Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) ?? 600);
const only = process.argv.find((a) => a.startsWith("--engine="))?.slice("--engine=".length);
const common = { cursor: { visible: true, size: 1.5, clickEffect: true, motionBlur: true, look: "macos" }, keys: { visible: true, size: 1, position: "bottom" } };
const documents = {
    D1: {
        style: { ...common, aspect: "wide", padding: 0.08, cornerRadius: 0.03, background: { type: "gradient", from: "#6366f1", to: "#ec4899", angle: 135 },
            camera: { visible: true, layout: "overlay", size: 0.22, position: "bottomRight", shape: "circle" } },
        sample: { zoom: 2, focusX: 0.4, focusY: 0.5, keys: { text: "⌘⇧K", opacity: 1 } },
        masks: [{ startMs: 0, endMs: 1e9, kind: "highlight", rect: { x: 0.3, y: 0.3, w: 0.3, h: 0.3 } }],
        camera: [1280, 720],
    },
    D2: {
        style: { ...common, aspect: "wide", padding: 0.08, cornerRadius: 0.03, shadow: 0.6, inset: 0.05, deviceFrame: true,
            background: { type: "image", path: "/bench.jpg", blur: 0.5 }, camera: { visible: false } },
        sample: { loupe: 2, loupeX: 0.5, loupeY: 0.5 },
        masks: [{ startMs: 0, endMs: 1e9, kind: "blur", rect: { x: 0.45, y: 0.45, w: 0.2, h: 0.2 } }],
        background: true,
    },
};

const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(p * values.length))];

// Runs `bench(input)` of the page for each document: a short warm-up first, then the timed run.
async function measure(bench) {
    const rows = {};
    for (const [name, input] of Object.entries(documents)) {
        await bench({ ...input, frames: 30 });
        const { composed, bare } = await bench({ ...input, frames });
        rows[name] = { p50: percentile(composed, 0.5), p95: percentile(composed, 0.95), bareP50: percentile(bare, 0.5), bareP95: percentile(bare, 0.95) };
    }
    return rows;
}

async function inChromium() {
    const folder = await buildPreviewPage();
    const browser = await launchBrowser();
    try {
        const page = await (await browser.newContext({ viewport: { width: 800, height: 600 } })).newPage();
        await page.goto(await routePreviewPage(page, folder, "http://preview.invalid/"));
        await page.waitForFunction(() => document.body.dataset.ready === "true");
        return await measure((input) => page.evaluate((input) => window.previewHarness.bench(input), input));
    } finally {
        await browser.close();
        fs.rmSync(folder, { recursive: true, force: true });
    }
}

async function inWebKit() {
    if (!process.env.PELLIX_SHELL) throw new Error("PELLIX_SHELL names the pellix to run (build/apps/desktop/pellix)");
    const script = await buildPreviewScript();
    const screen = await startPrivateDisplay();
    const pellix = await startPellix({ env: { DISPLAY: screen.display } });
    try {
        await waitFor(() => evaluateIn(pellix, "main", "return document.getElementById('root')?.childElementCount > 0;").catch(() => false),
            "the interface in the main window", 30000);
        await evaluateIn(pellix, "main", `${script}\nreturn true;`);
        return await measure((input) => evaluateIn(pellix, "main", `return window.previewHarness.bench(${JSON.stringify(input)});`));
    } finally {
        await pellix.stop();
        await screen.stop();
    }
}

const cores = execFileSync("nproc", { encoding: "utf8" }).trim();
console.log(`preview compositor, ${frames} frames at 1920 × 1080 (ms per frame), ${cores} cores, load ${os.loadavg().map((l) => l.toFixed(2)).join(" ")}`);
console.log("engine     document  compositor p50   p95    bare drawImage p50   p95");
for (const [engine, run] of [["chromium", inChromium], ["webkitgtk", inWebKit]]) {
    if (only && only !== engine) continue;
    const rows = await run();
    const f = (v) => v.toFixed(2).padStart(6);
    for (const [name, r] of Object.entries(rows))
        console.log(`${engine.padEnd(10)} ${name.padEnd(9)} ${f(r.p50)}       ${f(r.p95)}   ${f(r.bareP50)}          ${f(r.bareP95)}`);
}
console.log(`load after: ${os.loadavg().map((l) => l.toFixed(2)).join(" ")}`);
