// The inspector in the shell's own WebKitGTK main window, on an X server of the test's own, on an
// imported movie given a camera movie of a drawn person: a swatch and then "Remove background"
// pressed by xdotool, their document read through /test/eval, and the frames the preview's
// harness draws of it in the same window: the swatch's colours around the recording, and around
// the person the picture under the bubble rather than black, as in the export's frame. Pictures in
// build/ui-e2e/inspector-webkit/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { geometryOf, windowOfRole, focusWindow } from "./harness/display.mjs";
import { personMovie } from "./harness/movies.mjs";
import { decodePng } from "./harness/png.mjs";
import { evaluateIn, installedPersonModel, invokeAs, shotFolder, waitFor } from "./harness/pellix.mjs";
import { differenceStats, reducedBy } from "./harness/frameMeasures.mjs";
import { buildPreviewScript, exportedFrame, previewExportBounds } from "./harness/previewPage.mjs";
import { startInRealWindows } from "./harness/realWindows.mjs";

const run = promisify(execFile);

let screen, pellix, script;

before(async () => {
    script = await buildPreviewScript();
    ({ screen, pellix } = await startInRealWindows({ env: { PELLIX_PERSON_MODEL: installedPersonModel() } }));
});

after(async () => {
    await pellix?.stop();
    await screen?.stop();
});

const inView = (body) => evaluateIn(pellix, "main", body);
const consoleFaults = () => pellix.log().split("\n").filter((line) => line.includes("page console"));
const editorState = () => inView(`const s = window.__pellixEditor.editorStore.getState();
    return { id: s.id, project: s.project, hasCameraCutout: s.hasCameraCutout, saving: s.saving };`);

// xdotool's click in the middle of the first element `selector` matches, in the window's own
// coordinates read from the page.
async function click(id, selector) {
    const box = await waitFor(() => inView(`const e = document.querySelector(${JSON.stringify(selector)});
        if (!e) return null; e.scrollIntoView({ block: "center" }); const r = e.getBoundingClientRect();
        return r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;`), selector);
    const window = await geometryOf(screen, id);
    await screen.x("xdotool", ["mousemove", "--sync", String(Math.round(window.x + box.x)), String(Math.round(window.y + box.y)), "click", "1"]);
}

// Pixels of a harness frame: the mean colour of a box.
function meanOf(picture, x0, y0, w, h) {
    const sum = [0, 0, 0];
    for (let y = Math.round(y0); y < Math.round(y0 + h); y++)
        for (let x = Math.round(x0); x < Math.round(x0 + w); x++) {
            const p = picture.pixel(x, y);
            for (let c = 0; c < 3; c++) sum[c] += p[c];
        }
    const n = Math.round(w) * Math.round(h);
    return sum.map((v) => v / n);
}
// The recording exported at 1080p as its document stands, through the endpoint's own stream of
// events; resolves with the movie's path.
async function exportOf(id) {
    const answer = await pellix.request("/events");
    const reader = answer.body.pipeThrough(new TextDecoderStream()).getReader();
    try {
        await invokeAs(pellix, "main", "export_recording", { id,
            settings: { format: "mp4", resolution: "p1080", fps: 30, quality: "max", burnInCaptions: null, captionFiles: false } });
        const end = Date.now() + 170000;
        let text = "";
        while (Date.now() < end) {
            const { value, done } = await reader.read();
            if (done) break;
            text += value;
            for (const line of text.split("\n").filter((each) => each.startsWith("data:"))) {
                const { event, payload } = JSON.parse(line.slice(5));
                if (event !== "pellix-event") continue;
                if (payload.type === "exportFailed") throw new Error(`the export failed: ${JSON.stringify(payload)}`);
                if (payload.type === "exportFinished") return payload.path;
            }
            text = text.slice(text.lastIndexOf("\n") + 1);
        }
        throw new Error("the export did not finish");
    } finally {
        await reader.cancel().catch(() => {});
    }
}

const luminance = ([r, g, b]) => 0.299 * r + 0.587 * g + 0.114 * b;

test("a swatch pressed in the real window changes the frame; after Remove background the cut-out shows what lies under the bubble", async () => {
    const shots = shotFolder("inspector-webkit");
    // A red screen, unlike the camera's grey-green wall.
    const movie = path.join(pellix.root, "screen.mp4");
    // Its colours said to be BT.709, so that the engine and the exporter read them alike.
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0xd04040:s=1920x1080:r=30:d=3",
        "-vf", "scale=out_color_matrix=bt709:out_range=tv", "-c:v", "libx264", "-pix_fmt", "yuv420p",
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", movie]);
    const recording = await invokeAs(pellix, "main", "import_video", { path: movie });
    await personMovie(path.join(recording.bundlePath, "webcam.mov"), 2);

    await inView(`const { routeStore } = window.__pellixEditor;
        routeStore.getState().openRecording(${JSON.stringify(recording.id)}); routeStore.getState().navigate("editor"); return true;`);
    await waitFor(() => inView("return document.querySelector('[data-inspector]') !== null;").catch(() => false), "the inspector", 30000);
    const id = await windowOfRole(screen, "main");
    await focusWindow(screen, id);
    const before = (await editorState()).project;
    assert.equal(before.style.background.type, "gradient");

    await click(id, "[data-swatch='Ocean']");
    await waitFor(async () => (await editorState()).project.style.background.from === "#0ea5e9", "the Ocean background");
    const swatched = (await editorState()).project;
    assert.deepEqual(swatched.style.background, { type: "gradient", from: "#0ea5e9", to: "#1e3a8a", angle: 160 });
    assert.equal(await inView("return document.querySelector(\"[data-swatch='Ocean']\").getAttribute('aria-pressed');"), "true");

    await click(id, "#inspector-tab-camera");
    await waitFor(() => inView("return document.querySelector('[data-camera-tab]') !== null;"), "the camera tab");
    await click(id, "[data-field='style.camera.removeBackground'] [role=switch]");
    await waitFor(() => inView("return document.querySelector('[data-cutout-progress]') !== null || window.__pellixEditor.editorStore.getState().hasCameraCutout;"),
        "the cut-out under way");
    await waitFor(async () => { const s = await editorState(); return s.hasCameraCutout && s.project.style.camera.removeBackground; },
        "background removal on", 180000);
    await waitFor(async () => !(await editorState()).saving, "the document saved", 30000);
    const windowShot = path.join(shots, "camera-tab.png");
    await screen.x("import", ["-window", id, "-depth", "8", `PNG24:${windowShot}`]);

    // In 16:9, so that the preview's canvas and the 1080p export have the same size.
    await inView("window.__pellixEditor.editorStore.getState().update((p) => { p.style.aspect = 'wide'; }); return true;");
    await waitFor(async () => { const s = await editorState(); return s.project.style.aspect === "wide" && !s.saving; }, "16:9 saved", 30000);
    const removed = (await editorState()).project;
    const exported = await exportOf(recording.id);

    // The frames, drawn by the preview's harness in this same window over the bundle's videos.
    assert.equal(await inView(`${script}\nreturn typeof window.previewHarness;`), "object");
    const plan = await invokeAs(pellix, "main", "preview_plan", { id: recording.id, project: removed });
    const frame = async (name, project, camera) => {
        const answer = await inView(`return window.previewHarness.mount(${JSON.stringify({ bundlePath: recording.bundlePath, project, plan, ms: 1000, camera })});`);
        fs.writeFileSync(path.join(shots, `${name}.png`), Buffer.from(answer.png, "base64"));
        return { picture: decodePng(Buffer.from(answer.png, "base64")), bubble: answer.geometry.bubble };
    };
    const noCamera = (project) => ({ ...project, style: { ...project.style, camera: { ...project.style.camera, visible: false } } });
    const aurora = (await frame("aurora", noCamera(before), undefined)).picture;
    const ocean = (await frame("ocean", noCamera(swatched), undefined)).picture;
    // The top-left corner of the margin: Aurora's indigo against Ocean's sky blue.
    const corner = (picture) => meanOf(picture, 8, 8, 40, 40);
    const [ar, ag, ab] = corner(aurora);
    const [or, og, ob] = corner(ocean);
    assert.ok(Math.abs(ar - 0x63) < 30 && Math.abs(ab - 0xf1) < 40, `Aurora's corner ${[ar, ag, ab]}`);
    assert.ok(Math.abs(or - 0x0e) < 30 && Math.abs(og - 0xa5) < 40, `Ocean's corner ${[or, og, ob]}`);

    // Around the person, at the bubble's left middle, the camera movie shows its wall; with the
    // cut-out that wall is gone and the frame under the bubble shows through the bubble's shadow
    // and rim, as in the export's frame. The crop is the movie's middle square, shown mirrored.
    const under = await frame("without-camera", noCamera(removed), undefined);
    // WebKitGTK draws a seek into the camera movie as written, in fragments that do not begin at
    // a key frame, as flat grey; the frame as filmed comes from the same pictures in one piece.
    await run("ffmpeg", ["-v", "error", "-y", "-i", path.join(recording.bundlePath, "webcam.mov"), "-c", "copy",
        path.join(recording.bundlePath, "webcam-whole.mov")]);
    const filmed = await frame("camera", removed, "webcam-whole.mov");
    const cutout = await frame("cutout", removed, "webcam-cutout.mov");
    assert.deepEqual([cutout.picture.width, cutout.picture.height], [1920, 1080]);
    const exportPixel = exportedFrame(exported, 1000).pixel;
    await run("ffmpeg", ["-v", "error", "-y", "-i", exported, "-vf", "select=eq(n\\,30)", "-frames:v", "1", path.join(shots, "cutout-export.png")]);
    const fromExport = { pixel: exportPixel };
    const { x, y, w: size } = cutout.bubble;
    const box = (fx, fy, fw, fh) => [x + size * fx, y + size * fy, size * fw, size * fh];
    const apart = (a, b) => Math.max(...a.map((v, c) => Math.abs(v - b[c])));
    const wall = box(0.12, 0.3, 0.1, 0.12);
    const [shown, beneath, asFilmed, asExported] = [cutout.picture, under.picture, filmed.picture, fromExport].map((picture) => meanOf(picture, ...wall));
    console.log(`# beside the head: filmed ${asFilmed.map(Math.round)}, cut out ${shown.map(Math.round)}, exported ${asExported.map(Math.round)}, `
        + `under the bubble ${beneath.map(Math.round)}`);
    assert.ok(apart(shown, asExported) < 16, "beside the head as exported");
    // The wall kept would match the filmed colour within a few levels; gone, the export shows the
    // frame under the bubble through its rim, about 60 levels away in red.
    assert.ok(apart(asExported, asFilmed) > 40, `the exported wall is gone: ${asExported.map(Math.round)}`);
    assert.ok(luminance(shown) > 0.6 * luminance(beneath), "not black around the person");
    // And the person stays: the shirt at the bubble's bottom middle as filmed and as exported.
    const shirt = box(0.45, 0.85, 0.1, 0.06);
    const [shirtShown, shirtFilmed, shirtExported] = [cutout.picture, filmed.picture, fromExport].map((picture) => meanOf(picture, ...shirt));
    assert.ok(apart(shirtShown, shirtFilmed) < 40, `the shirt ${shirtShown.map(Math.round)}, filmed ${shirtFilmed.map(Math.round)}`);
    assert.ok(apart(shirtShown, shirtExported) < 16, `the shirt ${shirtShown.map(Math.round)}, exported ${shirtExported.map(Math.round)}`);
    // The whole frame, reduced by four, within the bounds of a document with shadows.
    const figures = differenceStats(reducedBy({ width: 1920, height: 1080, pixel: cutout.picture.pixel }, 4), reducedBy({ width: 1920, height: 1080, pixel: exportPixel }, 4));
    figures.forEach(({ mean, p995 }, c) => console.log(`# cut-out frame, channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`));
    const bounds = previewExportBounds.D2;
    assert.ok(figures.every(({ mean, p995 }) => mean <= bounds.mean && p995 <= bounds.p995), JSON.stringify(figures));
    assert.deepEqual(consoleFaults(), []);
});
