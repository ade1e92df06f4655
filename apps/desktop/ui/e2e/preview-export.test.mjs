// The preview against the export of the same document, in Chromium against the real back end:
// a still test card made by ffmpeg, imported, given a cursor path with two clicks and a shortcut,
// styled as D1 (padding, corners, gradient, a 2× point zoom, a highlight, click rings, the cursor
// at 1.5, keys) and as D2 (shadow, a blurred picture background, a blur mask, the loupe, the
// phone and an inset), exported as MP4 at 1080p and 30 fps, and each paused preview canvas compared with
// the export's frame at that time, both reduced 4× by area. Pairs and ×4 difference pictures go
// to build/ui-e2e/preview-export/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { startPrivateDisplay } from "./harness/display.mjs";
import { decodePng } from "./harness/png.mjs";
import { invokeAs, keepEvents, launchBrowser, openWindow, shotFolder, startPellix, waitFor } from "./harness/pellix.mjs";
import { buildPreviewPage, differenceFigures, exportedFrame, pixelsOf, previewExportBounds, reducedByFour, routePreviewPage } from "./harness/previewPage.mjs";

let screen, pellix, browser, window, folder, scratch, recording, state, wallpaper;

before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-preview-export-"));
    const card = path.join(scratch, "card.mp4");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "smptehdbars=size=1920x1080:rate=30:duration=5", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000:duration=5", "-vf", "scale=out_color_matrix=bt709:out_range=tv", "-c:v", "libx264", "-preset", "veryfast",
        "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", "-c:a", "aac", "-shortest", card]);
    folder = await buildPreviewPage();
    screen = await startPrivateDisplay();
    pellix = await startPellix({ env: { DISPLAY: screen.display } });
    recording = await invokeAs(pellix, "main", "import_video", { path: card });
    // Both the browser and the exporter read the colours as BT.709 only when the file says so.
    // A pointer path across the card with clicks at 1 and 4 s, and a shortcut at 2 s.
    const lines = [];
    for (let t = 0; t <= 5000; t += 50) {
        const f = t / 5000;
        const pressed = (t >= 1000 && t < 1100) || (t >= 4000 && t < 4100) ? 1 : 0;
        lines.push(JSON.stringify({ t, x: 0.2 + 0.5 * f, y: 0.3 + 0.3 * Math.sin(f * Math.PI), b: pressed, c: "arrow" }));
    }
    fs.writeFileSync(path.join(recording.bundlePath, "cursor.jsonl"), `${lines.join("\n")}\n`);
    fs.writeFileSync(path.join(recording.bundlePath, "keys.jsonl"), `${JSON.stringify({ t: 2000, k: "Ctrl+S" })}\n`);
    state = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
    // A wallpaper of its own, prepared as the background picker prepares one.
    const picture = path.join(scratch, "wallpaper.png");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=2560x1440", "-frames:v", "1", picture]);
    wallpaper = await invokeAs(pellix, "main", "prepare_background", { source: picture });
    browser = await launchBrowser();
    window = await openWindow(browser, pellix, { width: 1000, height: 700, beforeLoad: (page) => routePreviewPage(page, folder, pellix.info.url) });
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
    await screen?.stop();
    for (const f of [folder, scratch]) if (f) fs.rmSync(f, { recursive: true, force: true });
});

// A small PNG of the ×4 difference (grey), for looking at.
function writeDifference(file, a, b) {
    const { w, h } = a;
    const lines = [];
    for (let i = 0; i < w * h * 3; i += 3) {
        const d = Math.min(255, 4 * Math.max(...[0, 1, 2].map((c) => Math.abs(a.data[i + c] - b.data[i + c]))));
        lines.push(d);
    }
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "gray", "-s", `${w}x${h}`, "-i", "-", file], { input: Buffer.from(lines) });
}

const bounds = previewExportBounds;

const documents = {
    D2: (project) => ({
        ...project,
        style: { ...project.style, aspect: "wide", padding: 0.08, cornerRadius: 0.03, shadow: 0.6, inset: 0.04, insetColor: "#ffffff", deviceFrame: true,
            background: { type: "image", path: wallpaper, blur: 0.5 },
            cursor: { ...project.style.cursor, visible: false }, keys: { ...project.style.keys, visible: false } },
        zoom: { ...project.zoom, auto: false, regions: [{ startMs: 1500, endMs: 3500, scale: 2, focus: { type: "point", x: 0.5, y: 0.3 }, loupe: true }] },
        masks: [{ startMs: 0, endMs: 5000, kind: "blur", rect: { x: 0.45, y: 0.2, w: 0.15, h: 0.2 } }],
    }),
    D1: (project) => ({
        ...project,
        style: { ...project.style, aspect: "wide", padding: 0.08, cornerRadius: 0.03, shadow: 0,
            background: { type: "gradient", from: "#1e3a8a", to: "#10b981", angle: 135 },
            cursor: { ...project.style.cursor, visible: true, size: 1.5, clickEffect: true, motionBlur: true, look: "macos" },
            keys: { ...project.style.keys, visible: true } },
        zoom: { ...project.zoom, auto: false, regions: [{ startMs: 1500, endMs: 3500, scale: 2, focus: { type: "point", x: 0.3, y: 0.4 }, loupe: false }] },
        masks: [{ startMs: 0, endMs: 5000, kind: "highlight", rect: { x: 0.55, y: 0.1, w: 0.3, h: 0.25 } }],
    }),
};

for (const [name, edit] of Object.entries(documents)) {
    test(`${name}: the paused preview is the export's frame`, async () => {
        const shots = shotFolder("preview-export");
        const project = await invokeAs(pellix, "main", "save_editor", { id: recording.id, project: edit(state.project) });
        const plan = await invokeAs(pellix, "main", "preview_plan", { id: recording.id, project });
        // The page's own stream of events, opened afresh on whatever page it shows now.
        await keepEvents(window.page, "pellix-event", "__events");
        await invokeAs(pellix, "main", "export_recording", { id: recording.id,
            settings: { format: "mp4", resolution: "p1080", fps: 30, quality: "max", burnInCaptions: null, captionFiles: false } });
        const done = await waitFor(() => window.page.evaluate(() => window.__events.find((e) => e.type === "exportFinished" || e.type === "exportFailed")),
            "the export", 170000);
        assert.equal(done.type, "exportFinished", JSON.stringify(done));
        await window.page.goto(new URL("preview-page/index.html", pellix.info.url).href);
        await window.page.waitForFunction(() => document.body.dataset.ready === "true");
        const failures = [];
        for (const ms of [500, 1000, 1100, 2000, 2500, 4000]) {
            const answer = await window.page.evaluate((input) => window.previewHarness.mount(input), { bundlePath: recording.bundlePath, project, plan, ms });
            assert.deepEqual([answer.width, answer.height], [1920, 1080]);
            const preview = pixelsOf(answer, decodePng);
            const exported = exportedFrame(done.path, ms);
            fs.writeFileSync(path.join(shots, `${name}-${ms}-preview.png`), Buffer.from(answer.png, "base64"));
            const a = reducedByFour(preview.pixel, 1920, 1080);
            const b = reducedByFour(exported, 1920, 1080);
            writeDifference(path.join(shots, `${name}-${ms}-difference.png`), a, b);
            execFileSync("ffmpeg", ["-v", "error", "-i", done.path, "-vf", `select=eq(n\\,${Math.round((ms * 30) / 1000)})`, "-frames:v", "1", "-y",
                path.join(shots, `${name}-${ms}-export.png`)]);
            differenceFigures(a, b).forEach(({ mean, p995 }, c) => {
                console.log(`# ${name} ${ms} ms channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`);
                if (!(mean <= bounds[name].mean && p995 <= bounds[name].p995)) failures.push(`${ms} ms channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`);
            });
        }
        assert.deepEqual(failures, []);
    });
}
