// The preview against the export of the same document, in Chromium against the real back end:
// a still test card made by ffmpeg, imported, given a pointer path with clicks at 1 and 4 s, a
// shortcut at 2 s and a camera movie of a drawn person, styled as D1 (padding, corners, the
// Aurora gradient, a 2× point zoom, a highlight, click rings, the cursor at 1.5, the camera bubble,
// keys), D2 (shadow, a blurred picture background, a blur mask, the loupe, the phone and an inset)
// and D3 (vertical, the camera beside the screen; the canvas copied at the export's 1080 × 1920),
// exported as MP4 at 1080p and 30 fps. Each paused preview canvas is measured against the export's
// frame at that time: the content's edges, the bubble's centre and the highlight's edges within
// 1 px; the cursor's tip and the click ring's radius within 2 px; the keys badge within 3 px; both
// reduced 4× by area, the mean and 99.5th percentile of their difference; and the blur mask's
// detail, in the frame and in the loupe, cut by at least 90 % in both. Pairs and ×4 difference
// pictures go to build/ui-e2e/preview-export/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { startPrivateDisplay } from "./harness/display.mjs";
import { cursorTip, differenceStats, edgeAlong, localVariance, reducedBy, ringRadius } from "./harness/frameMeasures.mjs";
import { decodePng } from "./harness/png.mjs";
import { invokeAs, keepEvents, launchBrowser, openWindow, shotFolder, startPellix, waitFor } from "./harness/pellix.mjs";
import { buildPreviewPage, exportedFrame, pixelsOf, routePreviewPage } from "./harness/previewPage.mjs";

let screen, pellix, browser, window, folder, scratch, recording, state, wallpaper;

before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-preview-export-"));
    const card = path.join(scratch, "card.mp4");
    // Both the browser and the exporter read the file's own matrix. The card's is BT.601: Chromium
    // turns software-decoded pictures into RGB with libyuv, whose BT.709 blue gain is cut to 2.0
    // (2.112 is exact), so saturated yellows and greens came out up to 11 levels too blue; its
    // BT.601 gain (2.018) is cut by less than a level. The shell's WebKitGTK decodes BT.709 with
    // the right gains (the WebKitGTK test keeps a BT.709 card).
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "smptehdbars=size=1920x1080:rate=30:duration=5", "-f", "lavfi", "-i",
        "sine=frequency=440:sample_rate=48000:duration=5", "-vf", "scale=out_color_matrix=bt601:out_range=tv", "-c:v", "libx264", "-preset", "veryfast",
        "-pix_fmt", "yuv420p", "-colorspace", "smpte170m", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", "-c:a", "aac", "-shortest", card]);
    folder = await buildPreviewPage();
    screen = await startPrivateDisplay();
    pellix = await startPellix({ env: { DISPLAY: screen.display } });
    recording = await invokeAs(pellix, "main", "import_video", { path: card });
    // A pointer path across the card's bars with clicks at 1 and 4 s, and a shortcut at 2 s. At
    // the compared times the tip lies inside a bar, away from the bars' edges.
    const lines = [];
    for (let t = 0; t <= 5000; t += 50) {
        const f = t / 5000;
        const pressed = (t >= 1000 && t < 1100) || (t >= 4000 && t < 4100) ? 1 : 0;
        lines.push(JSON.stringify({ t, x: 0.22 + 0.5 * f, y: 0.25 + 0.1 * Math.sin(f * Math.PI), b: pressed, c: "arrow" }));
    }
    fs.writeFileSync(path.join(recording.bundlePath, "cursor.jsonl"), `${lines.join("\n")}\n`);
    fs.writeFileSync(path.join(recording.bundlePath, "keys.jsonl"), `${JSON.stringify({ t: 2000, k: "Ctrl+S" })}\n`);
    const faces = process.env.PELLIX_TEST_FACE_MOVIE;
    if (!faces) throw new Error("PELLIX_TEST_FACE_MOVIE names pellix-test-face-movie");
    execFileSync(faces, [path.join(recording.bundlePath, "webcam.mov"), "5"]);
    state = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
    assert.equal(state.hasWebcam, true);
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

function writePng(file, picture) {
    const raw = Buffer.alloc(picture.width * picture.height * 3);
    for (let y = 0; y < picture.height; y++)
        for (let x = 0; x < picture.width; x++) raw.set(picture.pixel(x, y), (y * picture.width + x) * 3);
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", `${picture.width}x${picture.height}`, "-i", "-", file], { input: raw });
}

// A small PNG of the ×4 difference of two reduced frames (grey), for looking at.
function writeDifference(file, a, b) {
    const grey = Buffer.alloc(a.w * a.h);
    for (let i = 0; i < a.w * a.h; i++)
        grey[i] = Math.min(255, 4 * Math.max(...[0, 1, 2].map((c) => Math.abs(a.data[3 * i + c] - b.data[3 * i + c]))));
    execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "gray", "-s", `${a.w}x${a.h}`, "-i", "-", file], { input: grey });
}

const aurora = { type: "gradient", from: "#6366f1", to: "#ec4899", angle: 135 };
const hidden = (style) => ({ ...style, cursor: { ...style.cursor, visible: false, clickEffect: false }, keys: { ...style.keys, visible: false } });

// Each document, with the size the export has and the canvas is copied at, and its bounds on the
// reduced difference: blurs and shadows may differ between the canvas and the exporter, so D2
// has the wider ones.
const documents = {
    D1: {
        size: [1920, 1080], bounds: { mean: 3, p995: 16 }, camera: true,
        edit: (project) => ({
            ...project,
            style: { ...project.style, aspect: "wide", padding: 0.08, cornerRadius: 0.03, shadow: 0, background: aurora,
                cursor: { ...project.style.cursor, visible: true, size: 1.5, clickEffect: true, motionBlur: true, look: "macos" },
                keys: { ...project.style.keys, visible: true, position: "bottom" },
                camera: { ...project.style.camera, visible: true, layout: "overlay", removeBackground: false } },
            zoom: { ...project.zoom, auto: false, regions: [{ startMs: 1500, endMs: 3500, scale: 2, focus: { type: "point", x: 0.3, y: 0.4 }, loupe: false }] },
            masks: [{ startMs: 0, endMs: 5000, kind: "highlight", rect: { x: 0.62, y: 0.06, w: 0.24, h: 0.18 } }],
        }),
    },
    D2: {
        // The content's bottom edge measured at 0.6 of its width: at 0.3 the card's white patch meets the white inset.
        size: [1920, 1080], bounds: { mean: 6, p995: 32 }, camera: false, contentColumn: 0.6,
        edit: (project) => ({
            ...project,
            style: { ...hidden(project.style), aspect: "wide", padding: 0.08, cornerRadius: 0.03, shadow: 0.6, inset: 0.04, insetColor: "#ffffff", deviceFrame: true,
                background: { type: "image", path: wallpaper, blur: 0.5 }, camera: { ...project.style.camera, visible: false } },
            zoom: { ...project.zoom, auto: false, regions: [{ startMs: 1500, endMs: 3500, scale: 2, focus: { type: "point", x: 0.5536, y: 0.3 }, loupe: true }] },
            // The loupe's middle on an edge between two bars, inside the mask: detail to blur.
            masks: [{ startMs: 0, endMs: 5000, kind: "blur", rect: { x: 0.48, y: 0.2, w: 0.15, h: 0.2 } }],
        }),
    },
    D3: {
        size: [1080, 1920], bounds: { mean: 3, p995: 16 }, camera: true,
        edit: (project) => ({
            ...project,
            style: { ...hidden(project.style), aspect: "vertical", padding: 0.06, cornerRadius: 0.03, shadow: 0, background: aurora,
                camera: { ...project.style.camera, visible: true, layout: "split", removeBackground: false } },
            zoom: { ...project.zoom, auto: false, regions: [] },
            masks: [],
        }),
    },
};

const times = [500, 1000, 1100, 2000, 2500, 4000];

async function exportOf(project) {
    await keepEvents(window.page, "pellix-event", "__events");
    await invokeAs(pellix, "main", "export_recording", { id: recording.id,
        settings: { format: "mp4", resolution: "p1080", fps: 30, quality: "max", burnInCaptions: null, captionFiles: false } });
    const done = await waitFor(() => window.page.evaluate(() => window.__events.find((e) => e.type === "exportFinished" || e.type === "exportFailed")),
        "the export", 240000);
    assert.equal(done.type, "exportFinished", JSON.stringify(done));
    return done.path;
}

// The preview of `project` paused at `ms`, at the export's size, with the frame's geometry in
// the copy's pixels.
async function previewOf(project, plan, ms, { size, camera }) {
    const answer = await window.page.evaluate((input) => window.previewHarness.mount(input),
        { bundlePath: recording.bundlePath, project, plan, ms, camera: camera ? "webcam.mov" : undefined, size });
    const picture = pixelsOf(answer, decodePng);
    assert.deepEqual([picture.width, picture.height], size);
    return { picture, png: answer.png, geometry: scaled(answer.geometry, size[0] / answer.width) };
}

// Every length and place of the geometry times `s`.
function scaled(value, s) {
    if (typeof value === "number") return value * s;
    if (Array.isArray(value)) return value.map((v) => scaled(v, s));
    if (value && typeof value === "object")
        return Object.fromEntries(Object.entries(value).map(([key, v]) => [key, ["kind", "arrangement"].includes(key) ? v : scaled(v, s)]));
    return value;
}

// A rectangle's four edges, each looked for within `reach` of where the geometry puts it, along
// lines at `along` of its sides (away from corners and overlays).
function rectEdges(rect, { along = 0.3, columnAlong = along, reach = 10 } = {}) {
    const row = rect.y + along * rect.h;
    const column = rect.x + columnAlong * rect.w;
    return {
        left: { axis: "x", at: row, from: rect.x - reach, to: rect.x + reach },
        right: { axis: "x", at: row, from: rect.x + rect.w - reach, to: rect.x + rect.w + reach },
        top: { axis: "y", at: column, from: rect.y - reach, to: rect.y + reach },
        bottom: { axis: "y", at: column, from: rect.y + rect.h - reach, to: rect.y + rect.h + reach },
    };
}

// Compares one measure of the two pictures: `what` within `tolerance` pixels.
function compare(failures, report, what, a, b, tolerance) {
    report.push(`${what}: preview ${a === null ? "none" : a.toFixed(2)}, export ${b === null ? "none" : b.toFixed(2)}`);
    if (a === null || b === null || !(Math.abs(a - b) <= tolerance)) failures.push(`${what}: preview ${a}, export ${b}`);
}

function compareEdges(failures, report, name, preview, exported, lines, tolerance = 1, weakBelow = 40) {
    for (const [side, line] of Object.entries(lines)) {
        const a = edgeAlong(preview, line), b = edgeAlong(exported, line);
        // An edge the picture does not show (the same colour on both sides) is no measure, and fails.
        const weak = Math.min(a.strength, b.strength) < weakBelow;
        compare(failures, report, `${name} ${side}${weak ? " (weak)" : ""}`, weak ? null : a.at, weak ? null : b.at, tolerance);
    }
}

for (const [name, doc] of Object.entries(documents)) {
    test(`${name}: the paused preview is the export's frame`, async () => {
        const shots = shotFolder("preview-export");
        const project = await invokeAs(pellix, "main", "save_editor", { id: recording.id, project: doc.edit(state.project) });
        const plan = await invokeAs(pellix, "main", "preview_plan", { id: recording.id, project });
        const exported = await exportOf(project);
        await window.page.goto(new URL("preview-page/index.html", pellix.info.url).href);
        await window.page.waitForFunction(() => document.body.dataset.ready === "true");
        const failures = [];
        const blurMeasures = { mask: 0, loupe: 0 };
        for (const ms of times) {
            const report = [];
            const { picture: preview, png, geometry: g } = await previewOf(project, plan, ms, doc);
            const frame = exportedFrame(exported, ms, ...doc.size);
            fs.writeFileSync(path.join(shots, `${name}-${ms}-preview.png`), Buffer.from(png, "base64"));
            writePng(path.join(shots, `${name}-${ms}-export.png`), frame);
            const a = reducedBy(preview, 4), b = reducedBy(frame, 4);
            writeDifference(path.join(shots, `${name}-${ms}-difference.png`), a, b);
            differenceStats(a, b).forEach(({ mean, p995 }, c) => {
                report.push(`reduced channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`);
                if (!(mean <= doc.bounds.mean && p995 <= doc.bounds.p995)) failures.push(`${ms} ms channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`);
            });
            const at = (what) => `${ms} ms ${what}`;

            compareEdges(failures, report, at("content"), preview, frame, rectEdges(g.content, { columnAlong: doc.contentColumn }));
            if (g.panel) compareEdges(failures, report, at("camera panel"), preview, frame, rectEdges(g.panel));
            if (g.bubble) {
                // Its right, top and bottom edges meet the background; its middle follows from them.
                // Each is the camera picture's own edge, the one nearest the inside: the light rim
                // around it makes a second edge, sometimes the stronger.
                const r = g.bubble, cx = r.x + r.w / 2, cy = r.y + r.h / 2;
                const centre = (picture) => {
                    const right = edgeAlong(picture, { axis: "x", at: cy, from: r.x + r.w - 10, to: r.x + r.w + 10, nearest: "from" }).at;
                    const top = edgeAlong(picture, { axis: "y", at: cx, from: r.y - 10, to: r.y + 10, nearest: "to" }).at;
                    const bottom = edgeAlong(picture, { axis: "y", at: cx, from: r.y + r.h - 10, to: r.y + r.h + 10, nearest: "from" }).at;
                    return { x: right - (bottom - top) / 2, y: (top + bottom) / 2 };
                };
                const p = centre(preview), e = centre(frame);
                compare(failures, report, at("bubble centre x"), p.x, e.x, 1);
                compare(failures, report, at("bubble centre y"), p.y, e.y, 1);
            }
            for (const mask of g.masks.filter((m) => m.kind === "highlight" && m.rect)) {
                // Only the edges inside the content: the others are where the content ends.
                const c = g.content;
                const edges = Object.entries(rectEdges(mask.rect, { along: 0.5, reach: 8 })).filter(([side]) =>
                    (side === "left" && mask.rect.x > c.x + 12) || (side === "right" && mask.rect.x + mask.rect.w < c.x + c.w - 12)
                    || (side === "top" && mask.rect.y > c.y + 12) || (side === "bottom" && mask.rect.y + mask.rect.h < c.y + c.h - 12));
                compareEdges(failures, report, at("highlight"), preview, frame, Object.fromEntries(edges));
            }
            if (g.cursor || g.ripples.length > 0) {
                // The same frame without the cursor and the rings tells their pixels apart.
                const bare = await previewOf({ ...project, style: hidden(project.style) }, plan, ms, doc);
                if (g.cursor) {
                    const p = cursorTip(preview, bare.picture, g.cursor), e = cursorTip(frame, bare.picture, g.cursor);
                    compare(failures, report, at("cursor tip x"), p?.x ?? null, e?.x ?? null, 2);
                    compare(failures, report, at("cursor tip y"), p?.y ?? null, e?.y ?? null, 2);
                }
                // The rings against the frame with its cursor but without them: the cursor's trail
                // lies over the rays close to the click.
                const ringless = g.ripples.length > 0
                    ? await previewOf({ ...project, style: { ...project.style, cursor: { ...project.style.cursor, clickEffect: false } } }, plan, ms, doc)
                    : null;
                for (const ripple of g.ripples.filter((r) => r.radius >= 6))
                    compare(failures, report, at("click ring radius"), ringRadius(preview, ringless.picture, ripple), ringRadius(frame, ringless.picture, ripple), 2);
            }
            if (g.keys) {
                // Its sides measured halfway down, clear of the rounded corners and of the label; its
                // top where it meets the card's bars. Still fading in at 2000 ms, its edges are faint
                // there (a step of about 30 over flat grey), so weaker steps count.
                const k = g.keys;
                const row = k.y + 0.5 * k.h;
                compareEdges(failures, report, at("keys badge"), preview, frame, {
                    left: { axis: "x", at: row, from: k.x - 12, to: k.x + 12, band: 3 },
                    right: { axis: "x", at: row, from: k.x + k.w - 12, to: k.x + k.w + 12, band: 3 },
                    top: { axis: "y", at: k.x + 0.15 * k.w, from: k.y - 12, to: k.y + 12, band: 3 },
                }, 3, 15);
            }
            const blurs = g.masks.filter((m) => m.kind === "blur" && m.rect);
            if (blurs.length > 0) {
                // The same frame without its masks shows how much detail the blur took away.
                const open = await previewOf({ ...project, masks: [] }, plan, ms, doc);
                for (const { rect } of blurs) {
                    const box = [rect.x + 0.2 * rect.w, rect.y + 0.2 * rect.h, 0.6 * rect.w, 0.6 * rect.h];
                    const lens = g.loupe;
                    const inLens = lens && Math.hypot(rect.x + rect.w / 2 - lens.x, rect.y + rect.h / 2 - lens.y) < lens.radius + Math.max(rect.w, rect.h);
                    const boxes = { mask: inLens ? null : box, loupe: lens ? [lens.x - 0.3 * lens.radius, lens.y - 0.3 * lens.radius, 0.6 * lens.radius, 0.6 * lens.radius] : null };
                    for (const [where, b] of Object.entries(boxes)) {
                        if (!b) continue;
                        const before = localVariance(open.picture, ...b);
                        const p = localVariance(preview, ...b), e = localVariance(frame, ...b);
                        report.push(`${at(`blur in the ${where}`)}: variance ${before.toFixed(1)} → preview ${p.toFixed(1)}, export ${e.toFixed(1)}`);
                        // A lens fading out (4000 ms) is small and may look at a flat part: no measure there.
                        if (where === "loupe" && !(before > 50)) continue;
                        blurMeasures[where]++;
                        if (!(before > 50 && p <= 0.1 * before && e <= 0.1 * before)) failures.push(`${at(`blur in the ${where}`)}: ${before} → ${p}, ${e}`);
                    }
                }
            }
            console.log(`# ${name} ${ms} ms\n${report.map((line) => `#   ${line}`).join("\n")}`);
        }
        // A document with a blur mask has it measured in the frame and, with a loupe, in the lens.
        if (doc.edit(state.project).masks.some((m) => m.kind === "blur")) {
            assert.ok(blurMeasures.mask > 0, "the blur mask measured in the frame");
            if (doc.edit(state.project).zoom.regions.some((r) => r.loupe)) assert.ok(blurMeasures.loupe > 0, "the blur mask measured in the loupe");
        }
        assert.deepEqual(failures, []);
    });
}
