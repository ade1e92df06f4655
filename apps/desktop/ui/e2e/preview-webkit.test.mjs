// The preview's sampler and compositor inside the shell's own WebKitGTK main window, on an X
// server of the test's own: the exporter's motion table bit for bit, canvas filters switched on
// for canvases in the document, and a blur mask that blurs with the canvas's filter and with the
// shrinking fallback alike, a paused D1 frame over the bundle's own videos against its export,
// and a ProRes 4444 cut-out camera over a red background. Pictures go to build/ui-e2e/preview-webkit/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { startPrivateDisplay } from "./harness/display.mjs";
import { decodePng } from "./harness/png.mjs";
import { evaluateIn as evaluate, invokeAs, shotFolder, startPellix, waitFor } from "./harness/pellix.mjs";
import { differenceStats, localVariance, reducedBy } from "./harness/frameMeasures.mjs";
import { buildPreviewScript, tableDifferences } from "./harness/previewPage.mjs";

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../../../..");
const data = path.join(repo, "components/pellix-render/tests/data");

let screen;
let pellix;

// The person model the set-up installed for this user, before the test's own folders hide it.
const personModel = process.env.PELLIX_PERSON_MODEL
    || path.join(process.env.XDG_DATA_HOME || path.join(os.homedir(), ".local/share"), "app.pellix.desktop/models/selfie_segmentation_landscape.tflite");

before(async () => {
    const script = await buildPreviewScript();
    screen = await startPrivateDisplay();
    pellix = await startPellix({ env: { DISPLAY: screen.display, PELLIX_PERSON_MODEL: personModel } });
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

// A bundle of an imported still card with a camera movie of a drawn person, a pointer path with
// a click at 2.3 s and a shortcut at 2 s.
async function cardWithCamera(scratch) {
    const card = path.join(scratch, "card.mp4");
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "smptehdbars=size=1920x1080:rate=30:duration=4", "-vf", "scale=out_color_matrix=bt709:out_range=tv",
        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
        "-color_range", "tv", card]);
    const recording = await invokeAs(pellix, "main", "import_video", { path: card });
    const lines = [];
    for (let t = 0; t <= 4000; t += 50)
        lines.push(JSON.stringify({ t, x: 0.22 + 0.1 * (t / 1000), y: 0.3, b: t >= 2300 && t < 2400 ? 1 : 0, c: "arrow" }));
    fs.writeFileSync(path.join(recording.bundlePath, "cursor.jsonl"), `${lines.join("\n")}\n`);
    fs.writeFileSync(path.join(recording.bundlePath, "keys.jsonl"), `${JSON.stringify({ t: 2000, k: "Ctrl+S" })}\n`);
    const faces = process.env.PELLIX_TEST_FACE_MOVIE;
    if (!faces) throw new Error("PELLIX_TEST_FACE_MOVIE names pellix-test-face-movie");
    execFileSync(faces, [path.join(recording.bundlePath, "webcam.mov"), "4"]);
    return recording;
}

async function exported(recording, project) {
    await invokeAs(pellix, "main", "export_recording", { id: recording.id,
        settings: { format: "mp4", resolution: "p1080", fps: 30, quality: "max", burnInCaptions: null, captionFiles: false } });
    const file = path.join(path.dirname(recording.bundlePath), "Exports", `${recording.title}.mp4`);
    await waitFor(async () => (await invokeAs(pellix, "main", "exporting_recording", {})) === null && fs.existsSync(file), "the export", 240000);
    return file;
}

test("D1 at 2500 ms in WebKitGTK, over the bundle's own videos, is the export's frame within the reduced bounds", async () => {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-preview-webkit-"));
    try {
        const recording = await cardWithCamera(scratch);
        const state = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
        const style = state.project.style;
        const project = await invokeAs(pellix, "main", "save_editor", { id: recording.id, project: { ...state.project,
            style: { ...style, aspect: "wide", padding: 0.08, cornerRadius: 0.03, shadow: 0,
                background: { type: "gradient", from: "#6366f1", to: "#ec4899", angle: 135 },
                cursor: { ...style.cursor, visible: true, size: 1.5, clickEffect: true, motionBlur: true, look: "macos" },
                keys: { ...style.keys, visible: true }, camera: { ...style.camera, visible: true, layout: "overlay", removeBackground: false } },
            zoom: { ...state.project.zoom, auto: false, regions: [{ startMs: 1500, endMs: 3500, scale: 2, focus: { type: "point", x: 0.3, y: 0.4 }, loupe: false }] },
            masks: [{ startMs: 0, endMs: 4000, kind: "highlight", rect: { x: 0.62, y: 0.06, w: 0.24, h: 0.18 } }] } });
        const plan = await invokeAs(pellix, "main", "preview_plan", { id: recording.id, project });
        const file = await exported(recording, project);
        // The page hands over a 480-wide copy of its canvas, each pixel the average of a 4 × 4
        // block; the export's frame, decoded to RGB by ffmpeg, is shrunk alike. (ffmpeg's own
        // area scaling works on the 4:2:0 planes and put every edge's block a fraction off.)
        const answer = await evaluate(pellix, "main", `return window.previewHarness.mount(${JSON.stringify({ bundlePath: recording.bundlePath, project, plan, ms: 2500,
            camera: "webcam.mov", size: [480, 270] })});`);
        assert.deepEqual([answer.width, answer.height], [1920, 1080]);
        const shots = shotFolder("preview-webkit");
        fs.writeFileSync(path.join(shots, "d1-2500-preview.png"), Buffer.from(answer.png, "base64"));
        execFileSync("ffmpeg", ["-v", "error", "-y", "-i", file, "-vf", "select=eq(n\\,75)", "-frames:v", "1", path.join(shots, "d1-2500-export.png")]);
        const preview = decodePng(Buffer.from(answer.png, "base64"));
        const frame = decodePng(fs.readFileSync(path.join(shots, "d1-2500-export.png")));
        assert.deepEqual([preview.width, preview.height, frame.width, frame.height], [480, 270, 1920, 1080]);
        differenceStats(reducedBy(preview, 1), reducedBy(frame, 4)).forEach(({ mean, p995 }, c) => {
            console.log(`# WebKitGTK D1 2500 ms channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`);
            assert.ok(mean <= 3 && p995 <= 16, `channel ${c}: mean ${mean}, 99.5th ${p995}`);
        });
    } finally {
        fs.rmSync(scratch, { recursive: true, force: true });
    }
});

test("a ProRes 4444 cut-out filling the frame shows the red background around the person", async () => {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-preview-cutout-"));
    try {
        const recording = await cardWithCamera(scratch);
        await invokeAs(pellix, "main", "prepare_camera_cutout", { id: recording.id });
        const cutout = path.join(recording.bundlePath, "webcam-cutout.mov");
        const codec = execFileSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,pix_fmt", "-of", "csv=p=0", cutout], { encoding: "utf8" });
        assert.match(codec, /prores,yuva444/);
        const state = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
        assert.equal(state.hasCameraCutout, true);
        const style = state.project.style;
        const project = { ...state.project, masks: [],
            style: { ...style, aspect: "wide", padding: 0.08, cornerRadius: 0.03, shadow: 0, background: { type: "solid", color: "#ff0000" },
                cursor: { ...style.cursor, visible: false }, keys: { ...style.keys, visible: false },
                camera: { ...style.camera, visible: true, layout: "camera", removeBackground: true, mirror: false } } };
        const plan = await invokeAs(pellix, "main", "preview_plan", { id: recording.id, project });
        const answer = await evaluate(pellix, "main", `return window.previewHarness.mount(${JSON.stringify({ bundlePath: recording.bundlePath, project, plan, ms: 1000,
            camera: "webcam-cutout.mov" })});`);
        fs.writeFileSync(path.join(shotFolder("preview-webkit"), "cutout-camera.png"), Buffer.from(answer.png, "base64"));
        const picture = decodePng(Buffer.from(answer.png, "base64"));
        const panel = answer.geometry.panel;
        assert.ok(panel, `the camera fills the content: ${JSON.stringify(answer.geometry)}`);
        const red = ([r, g, b]) => r > 200 && g < 60 && b < 60;
        const at = (fx, fy) => picture.pixel(Math.round(panel.x + fx * panel.w), Math.round(panel.y + fy * panel.h));
        // The wall beside and above the person is transparent, so the background shows; the face
        // in the middle and the shoulders below it are not.
        for (const [fx, fy] of [[0.08, 0.1], [0.92, 0.1], [0.06, 0.45], [0.94, 0.45], [0.5, 0.04]])
            assert.ok(red(at(fx, fy)), `red at ${fx}, ${fy} of the panel: ${at(fx, fy)}`);
        for (const [fx, fy] of [[0.5, 0.4], [0.5, 0.95]])
            assert.ok(!red(at(fx, fy)), `the person at ${fx}, ${fy} of the panel: ${at(fx, fy)}`);
    } finally {
        fs.rmSync(scratch, { recursive: true, force: true });
    }
});
