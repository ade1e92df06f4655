// The preview compositor's time per frame at 1920 × 1080 in Chromium, for a document with most
// of the frame's parts on (D1) and one with the slow ones (D2: shadow, blurred picture
// background, blur mask, loupe, phone, inset), next to a bare page drawing the same picture with
// one drawImage, in the same run. Each frame waits for its pixels (a one-pixel read), so the
// figures include the drawing itself. Run: node bench/preview_compositor_bench.mjs [frames]
// (taskset -c 0,1 for two cores).

import path from "node:path";
import fs from "node:fs";

const ui = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../apps/desktop/ui");
const { launchBrowser } = await import(path.join(ui, "e2e/harness/pellix.mjs"));
const { buildPreviewPage, routePreviewPage } = await import(path.join(ui, "e2e/harness/previewPage.mjs"));

const frames = Number(process.argv[2] ?? 600);
const common = { cursor: { visible: true, size: 1.5, clickEffect: true, motionBlur: true, look: "macos" }, keys: { visible: true, size: 1, position: "bottom" } };
const documents = {
    D1: {
        style: { ...common, aspect: "wide", padding: 0.08, cornerRadius: 0.03, background: { type: "gradient", from: "#3a1c71", to: "#ffaf7b", angle: 135 },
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

const folder = await buildPreviewPage();
const browser = await launchBrowser();
try {
    const page = await (await browser.newContext({ viewport: { width: 800, height: 600 } })).newPage();
    await page.goto(await routePreviewPage(page, folder, "http://preview.invalid/"));
    await page.waitForFunction(() => document.body.dataset.ready === "true");
    console.log(`preview compositor, Chromium, ${frames} frames at 1920 × 1080 (ms per frame)`);
    console.log("document  compositor p50  p95    bare drawImage p50  p95");
    for (const [name, input] of Object.entries(documents)) {
        // A first short run warms the page's code and caches; the figures come from the second.
        await page.evaluate((input) => window.previewHarness.bench({ ...input, frames: 30 }), input);
        const { composed, bare } = await page.evaluate(([input, frames]) => window.previewHarness.bench({ ...input, frames }), [input, frames]);
        const f = (v) => v.toFixed(2).padStart(6);
        console.log(`${name.padEnd(9)} ${f(percentile(composed, 0.5))}      ${f(percentile(composed, 0.95))}   ${f(percentile(bare, 0.5))}          ${f(percentile(bare, 0.95))}`);
    }
} finally {
    await browser.close();
    fs.rmSync(folder, { recursive: true, force: true });
}
