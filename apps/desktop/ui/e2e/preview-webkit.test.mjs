// The preview's sampler and compositor inside the shell's own WebKitGTK main window, on an X
// server of the test's own: the exporter's motion table bit for bit, canvas filters switched on
// for canvases in the document, and a blur mask that blurs with the canvas's filter and with the
// shrinking fallback alike, and a paused D1 frame over the bundle's own video against its export.
// Pictures go to build/ui-e2e/preview-webkit/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { startPrivateDisplay } from "./harness/display.mjs";
import { decodePng } from "./harness/png.mjs";
import { evaluateIn as evaluate, invokeAs, shotFolder, startPellix, waitFor } from "./harness/pellix.mjs";
import { buildPreviewScript, localVariance, tableDifferences } from "./harness/previewPage.mjs";

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../../../..");
const data = path.join(repo, "components/pellix-render/tests/data");

let screen;
let pellix;

before(async () => {
    const script = await buildPreviewScript();
    screen = await startPrivateDisplay();
    pellix = await startPellix({ env: { DISPLAY: screen.display } });
    await waitFor(() => evaluate(pellix, "main", "return document.getElementById('root')?.childElementCount > 0;").catch(() => false),
        "the interface in the main window");
    assert.equal(await evaluate(pellix, "main", `${script}\nreturn typeof window.previewHarness;`), "object");
});

after(async () => {
    await pellix?.stop();
    await screen?.stop();
});

const numberFields = new Set(["t", "zoom", "focusX", "focusY", "cameraScale", "cameraFlip", "faceX", "faceY", "loupe", "loupeX", "loupeY",
    "x", "y", "scale", "opacity", "progress"]);

test("the sampler in WebKitGTK gives the exporter's table, every field the same double", async () => {
    const plan = JSON.parse(fs.readFileSync(path.join(data, "motion_plan.json"), "utf8"));
    const { cases } = JSON.parse(fs.readFileSync(path.join(data, "motion_samples.json"), "utf8"));
    const text = await evaluate(pellix, "main",
        `return window.previewHarness.sampleText(${JSON.stringify(plan)}, ${JSON.stringify(cases.map((c) => c.at))});`);
    const got = JSON.parse(text, (key, v) => (numberFields.has(key) && typeof v === "string" ? Number(v) : v));
    assert.equal(got.length, 2000);
    assert.deepEqual(tableDifferences(got, cases).slice(0, 10), []);
});

test("canvas filters are on for canvases in the document", async () => {
    const support = await evaluate(pellix, "main", "return window.previewHarness.support();");
    assert.equal(support.filters, true);
    assert.equal(typeof support.urlFilters, "boolean");
});


for (const filters of [true, false]) {
    test(`a blur mask is blurred in WebKitGTK ${filters ? "by the canvas's filter" : "by the shrinking fallback"}`, async () => {
        const style = { aspect: "wide", padding: 0.08, cornerRadius: 0.03, background: { type: "solid", color: "#102030" },
            cursor: { visible: false }, camera: { visible: false }, keys: { visible: false } };
        const rect = { x: 0.3, y: 0.3, w: 0.3, h: 0.3 };
        const draw = async (masks) => {
            const answer = await evaluate(pellix, "main", `return window.previewHarness.synthetic(${JSON.stringify({ style, masks, filters })});`);
            return { answer, picture: decodePng(Buffer.from(answer.png, "base64")) };
        };
        const plain = await draw([]);
        const blurred = await draw([{ startMs: 0, endMs: 5000, kind: "blur", rect }]);
        fs.writeFileSync(path.join(shotFolder("preview-webkit"), `blur-${filters ? "filter" : "fallback"}.png`), Buffer.from(blurred.answer.png, "base64"));
        const { x, y, w, h } = plain.answer.layout;
        const box = [x + (rect.x + 0.05) * w, y + (rect.y + 0.05) * h, 0.2 * w, 0.2 * h];
        const before = localVariance(plain.picture, ...box);
        const after = localVariance(blurred.picture, ...box);
        assert.ok(before > 100 && after <= 0.1 * before, `variance ${before} → ${after}`);
    });
}

test("D1 at 2500 ms in WebKitGTK, over the bundle's own video, is the export's frame within the reduced bounds", async () => {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-preview-webkit-"));
    try {
        const card = path.join(scratch, "card.mp4");
        execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "smptehdbars=size=1920x1080:rate=30:duration=4", "-vf", "scale=out_color_matrix=bt709:out_range=tv",
            "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
            "-color_range", "tv", card]);
        const recording = await invokeAs(pellix, "main", "import_video", { path: card });
        const state = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
        const project = await invokeAs(pellix, "main", "save_editor", { id: recording.id, project: { ...state.project,
            style: { ...state.project.style, aspect: "wide", padding: 0.08, cornerRadius: 0.03, shadow: 0,
                background: { type: "gradient", from: "#1e3a8a", to: "#10b981", angle: 135 } },
            zoom: { ...state.project.zoom, auto: false, regions: [{ startMs: 1500, endMs: 3500, scale: 2, focus: { type: "point", x: 0.3, y: 0.4 }, loupe: false }] },
            masks: [{ startMs: 0, endMs: 4000, kind: "highlight", rect: { x: 0.55, y: 0.1, w: 0.3, h: 0.25 } }] } });
        const plan = await invokeAs(pellix, "main", "preview_plan", { id: recording.id, project });
        await invokeAs(pellix, "main", "export_recording", { id: recording.id,
            settings: { format: "mp4", resolution: "p1080", fps: 30, quality: "max", burnInCaptions: null, captionFiles: false } });
        const exported = path.join(path.dirname(recording.bundlePath), "Exports", `${recording.title}.mp4`);
        await waitFor(async () => (await invokeAs(pellix, "main", "exporting_recording", {})) === null && fs.existsSync(exported), "the export", 170000);
        const answer = await evaluate(pellix, "main", `return window.previewHarness.mount(${JSON.stringify({ bundlePath: recording.bundlePath, project, plan, ms: 2500 })});`);
        const shots = shotFolder("preview-webkit");
        fs.writeFileSync(path.join(shots, "d1-2500-preview.png"), Buffer.from(answer.png, "base64"));
        execFileSync("ffmpeg", ["-v", "error", "-y", "-i", exported, "-vf", "select=eq(n\\,75)", "-frames:v", "1", path.join(shots, "d1-2500-export.png")]);
        const preview = decodePng(Buffer.from(answer.png, "base64"));
        const frame = decodePng(fs.readFileSync(path.join(shots, "d1-2500-export.png")));
        assert.deepEqual([preview.width, preview.height], [1920, 1080]);
        // A 480-wide copy of each, by area.
        const copy = (picture) => {
            const out = new Float64Array(480 * 270 * 3);
            for (let y = 0; y < 1080; y++)
                for (let x = 0; x < 1920; x++) {
                    const p = picture.pixel(x, y);
                    for (let c = 0; c < 3; c++) out[((y >> 2) * 480 + (x >> 2)) * 3 + c] += p[c] / 16;
                }
            return out;
        };
        const a = copy(preview), b = copy(frame);
        for (let c = 0; c < 3; c++) {
            const d = [];
            for (let i = c; i < a.length; i += 3) d.push(Math.abs(a[i] - b[i]));
            d.sort((x, y) => x - y);
            const mean = d.reduce((sum, v) => sum + v, 0) / d.length;
            const p995 = d[Math.floor(0.995 * d.length)];
            console.log(`# WebKitGTK D1 2500 ms channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`);
            assert.ok(mean <= 3 && p995 <= 16, `channel ${c}: mean ${mean}, 99.5th ${p995}`);
        }
    } finally {
        fs.rmSync(scratch, { recursive: true, force: true });
    }
});
