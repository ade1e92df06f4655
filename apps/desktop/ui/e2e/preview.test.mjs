// The preview's sampler and compositor in Chromium, on a page of their own built from the
// sources: the exporter's motion table bit for bit, and frames of a generated test card whose
// pixels show the padding, the rounded content, the masks (with canvas filters and without),
// the loupe over a blur mask, click rings, the phone and the camera bubble. Pictures go to
// build/ui-e2e/preview-frames/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { decodePng } from "./harness/png.mjs";
import { launchBrowser, shotFolder } from "./harness/pellix.mjs";
import { localVariance } from "./harness/frameMeasures.mjs";
import { buildPreviewPage, pixelsOf, routePreviewPage, tableDifferences } from "./harness/previewPage.mjs";

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../../../..");
const data = path.join(repo, "components/pellix-render/tests/data");

let browser;
let page;
let folder;
let bundle;

// A bundle's videos made by ffmpeg: still colour bars as the screen, with a red square from 1.5 s
// on (so that the frame shown tells the time), and a smaller test card as the camera.
function makeBundle() {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-preview-bundle-"));
    const ffmpeg = (args) => execFileSync("ffmpeg", ["-v", "error", "-y", ...args]);
    ffmpeg(["-f", "lavfi", "-i", "smptehdbars=size=1920x1080:rate=30:duration=3,drawbox=x=860:y=440:w=200:h=200:color=red:t=fill:enable='gte(t,1.5)'", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
        "-g", "15", path.join(root, "recording.mov")]);
    ffmpeg(["-f", "lavfi", "-i", "testsrc=size=640x480:rate=30:duration=3", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
        "-g", "15", path.join(root, "webcam.mov")]);
    return root;
}

// The ffmpeg-decoded frame of `file` at `ms`, as RGB rows.
function decodedFrame(file, ms, width, height) {
    const raw = execFileSync("ffmpeg", ["-v", "error", "-i", file, "-vf", `select=eq(n\\,${Math.round((ms * 30) / 1000)})`, "-frames:v", "1",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
    return { pixel: (x, y) => [...raw.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)], width, height };
}

before(async () => {
    bundle = makeBundle();
    folder = await buildPreviewPage();
    browser = await launchBrowser();
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    const address = await routePreviewPage(page, folder, "http://preview.invalid/");
    // The bundle's files, as the endpoint's /asset/ path serves them: with ranges, or a video
    // cannot seek.
    await page.route("http://preview.invalid/asset/**", async (route) => {
        const file = decodeURIComponent(new URL(route.request().url()).pathname.slice("/asset".length));
        if (!file.startsWith(bundle) || !fs.existsSync(file)) return route.fulfill({ status: 404, body: "" });
        const body = fs.readFileSync(file);
        const range = /bytes=(\d+)-(\d*)/.exec((await route.request().allHeaders()).range ?? "");
        if (!range) return route.fulfill({ status: 200, contentType: "video/quicktime", headers: { "Accept-Ranges": "bytes" }, body });
        const start = Number(range[1]);
        const end = range[2] ? Math.min(Number(range[2]), body.length - 1) : body.length - 1;
        return route.fulfill({ status: 206, contentType: "video/quicktime", body: body.subarray(start, end + 1),
            headers: { "Accept-Ranges": "bytes", "Content-Range": `bytes ${start}-${end}/${body.length}` } });
    });
    await page.goto(address);
    await page.waitForFunction(() => document.body.dataset.ready === "true");
    assert.deepEqual(errors, []);
});

after(async () => {
    await browser?.close();
    for (const f of [folder, bundle]) if (f) fs.rmSync(f, { recursive: true, force: true });
});

test("the sampler in Chromium gives the exporter's table, every field the same double", async () => {
    const plan = JSON.parse(fs.readFileSync(path.join(data, "motion_plan.json"), "utf8"));
    const { cases } = JSON.parse(fs.readFileSync(path.join(data, "motion_samples.json"), "utf8"));
    const got = await page.evaluate(([plan, times]) => window.previewHarness.sample(plan, times), [plan, cases.map((c) => c.at)]);
    assert.equal(got.length, 2000);
    assert.deepEqual(tableDifferences(got, cases).slice(0, 10), []);
});

const base = {
    aspect: "wide", padding: 0.08, cornerRadius: 0.03, background: { type: "solid", color: "#102030" },
    cursor: { visible: false }, camera: { visible: false }, keys: { visible: false },
};

async function frame(name, input) {
    const answer = await page.evaluate((input) => window.previewHarness.synthetic(input), input);
    if (name) fs.writeFileSync(path.join(shotFolder("preview-frames"), `${name}.png`), Buffer.from(answer.png, "base64"));
    return { ...pixelsOf(answer, decodePng), layout: answer.layout };
}


const close = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

test("padding, content edges and the rounded corner sit where the layout says", async () => {
    const shot = await frame("d1-plain", { style: base });
    const { x, y, w, h, radius } = shot.layout;
    assert.deepEqual([shot.width, shot.height], [1920, 1080]);
    assert.ok(close(shot.pixel(5, 5), [0x10, 0x20, 0x30], 1), `padding ${shot.pixel(5, 5)}`);
    // The first column of the card on the middle row, within a pixel of the layout's edge.
    const row = Math.round(y + h / 2) + 60;
    let edge = 0;
    while (close(shot.pixel(edge, row), [0x10, 0x20, 0x30], 4)) edge++;
    assert.ok(Math.abs(edge - x) <= 1, `left edge ${edge} for ${x}`);
    // Just inside the corner's box the background shows; a radius in, the card.
    assert.ok(close(shot.pixel(Math.ceil(x) + 1, Math.ceil(y) + 1), [0x10, 0x20, 0x30], 4));
    assert.ok(!close(shot.pixel(Math.round(x + radius), Math.round(y + radius) + 3), [0x10, 0x20, 0x30], 4));
    assert.ok(Math.abs(w / h - 16 / 9) < 1e-9);
});

test("a highlight darkens the content outside it by 55 %, and nothing inside", async () => {
    const mask = { startMs: 0, endMs: 5000, kind: "highlight", rect: { x: 0.3, y: 0.3, w: 0.3, h: 0.3 } };
    const plain = await frame(null, { style: base });
    const lit = await frame("d1-highlight", { style: base, masks: [mask] });
    const { x, y, w, h } = plain.layout;
    const outside = [Math.round(x + 0.1 * w), Math.round(y + 0.5 * h)];
    const inside = [Math.round(x + 0.45 * w), Math.round(y + 0.45 * h)];
    const a = plain.pixel(...outside), b = lit.pixel(...outside);
    assert.ok(close(b, a.map((v) => v * 0.45), 2), `${a} → ${b}`);
    assert.deepEqual(lit.pixel(...inside), plain.pixel(...inside));
});

for (const filters of [true, false]) {
    test(`a blur mask cuts the local variance by at least 90 % ${filters ? "with canvas filters" : "without them (the shrinking blur)"}`, async () => {
        const rect = { x: 0.3, y: 0.3, w: 0.3, h: 0.3 };
        const plain = await frame(null, { style: base, filters });
        const blurred = await frame(`d2-blur-${filters ? "filter" : "fallback"}`, { style: base, filters, masks: [{ startMs: 0, endMs: 5000, kind: "blur", rect }] });
        const { x, y, w, h } = plain.layout;
        const box = [x + (rect.x + 0.05) * w, y + (rect.y + 0.05) * h, 0.2 * w, 0.2 * h];
        const before = localVariance(plain, ...box);
        const after = localVariance(blurred, ...box);
        assert.ok(after <= 0.1 * before, `variance ${before} → ${after}`);
    });
}

test("the loupe magnifies the picture with its blur masks applied", async () => {
    const rect = { x: 0.4, y: 0.4, w: 0.2, h: 0.2 };
    const sample = { loupe: 2, loupeX: 0.5, loupeY: 0.5 };
    const open = await frame("d2-loupe", { style: base, sample });
    const masked = await frame("d2-loupe-blur", { style: base, sample, masks: [{ startMs: 0, endMs: 5000, kind: "blur", rect }] });
    const { x, y, w, h } = open.layout;
    const cx = x + 0.5 * w, cy = y + 0.5 * h;
    const R = Math.min(w, h) * 0.2;
    // The lens shows the source twice as large: the mask's 0.2 of the width covers the lens's middle.
    const box = [cx - 0.3 * R, cy - 0.3 * R, 0.6 * R, 0.6 * R];
    assert.ok(localVariance(open, ...box) > 100);
    assert.ok(localVariance(masked, ...box) <= 0.1 * localVariance(open, ...box));
    // The white rim around it.
    assert.ok(close(open.pixel(Math.round(cx + R + 1), Math.round(cy)), [255, 255, 255], 30));
});

test("a click ring, the phone and the camera bubble", async () => {
    const ring = await frame("d1-ring", { style: { ...base, cursor: { visible: false, clickEffect: true } }, sample: { ripples: [{ x: 0.5, y: 0.5, progress: 0 }] } });
    const plain = await frame(null, { style: base });
    const { x, y, w, h } = ring.layout;
    const k = w / 1920;
    const cx = x + 0.5 * w, cy = y + 0.5 * h;
    // At progress 0 the ring's radius is 12 k (two source pixels a point), its line 6 k wide.
    const at = [Math.round(cx + 12 * k), Math.round(cy)];
    const white = ring.pixel(...at);
    assert.ok(white.every((v, i) => v >= plain.pixel(...at)[i]) && white.some((v, i) => v > plain.pixel(...at)[i] + 40), `ring ${white} over ${plain.pixel(...at)}`);
    assert.deepEqual(ring.pixel(Math.round(cx + 30 * k), Math.round(cy)), plain.pixel(Math.round(cx + 30 * k), Math.round(cy)));

    const phone = await frame("d2-phone", { style: { ...base, deviceFrame: true, inset: 0.05 } });
    const p = phone.layout;
    // The metal band at the body's left edge, half way down; the black island near the screen's top.
    const metal = phone.pixel(Math.round(p.x + 0.004 * Math.min(p.w, p.h)), Math.round(p.y + p.h / 2));
    assert.ok(metal[0] > 60 && Math.abs(metal[0] - metal[2]) < 40, `metal ${metal}`);

    const bubble = await frame("d1-bubble", { style: { ...base, camera: { visible: true, layout: "overlay", size: 0.22, position: "bottomRight", shape: "circle" } }, camera: [640, 480] });
    const side = 0.22 * 1080;
    const margin = Math.max(bubble.layout.pad / 2, 0.03 * 1080);
    const centre = [Math.round(1920 - margin - side / 2), Math.round(1080 - margin - side / 2)];
    assert.ok(!close(bubble.pixel(...centre), [0x10, 0x20, 0x30], 8), `bubble centre ${bubble.pixel(...centre)}`);
    assert.ok(close(bubble.pixel(Math.round(1920 - margin - 2), Math.round(1080 - margin - 2)), [0x10, 0x20, 0x30], 30));
});

test("the keys badge is centred above the content's bottom, the caption highlights the spoken word", async () => {
    const style = { ...base, keys: { visible: true, size: 1, position: "bottom" } };
    const shot = await frame("d1-keys-caption", {
        style, sample: { keys: { text: "⌘⇧K", opacity: 1 } },
        caption: { text: "hello the world", progress: 0.5, style: { look: "pill", size: 1, position: "top", highlightWords: true } },
    });
    const { y, h } = shot.layout;
    const a = 1080 * 0.045;
    // A row through the badge (at least 1.5a high, its bottom a above the content's): coming in
    // from either side, its dark fill for 0.7a before the label, the two sides as far from the middle.
    const row = Math.round(y + h - a - 0.75 * a);
    const dark = (px) => close(shot.pixel(px, row), [20, 20, 24], 30) || close(shot.pixel(px, row), [40, 40, 44], 40);
    let left = 600, right = 1320;
    while (left < 960 && !dark(left)) left++;
    while (right > 960 && !dark(right)) right--;
    for (let i = 2; i < 0.6 * a; i++) assert.ok(dark(left + i) && dark(right - i), `badge fill at ${left + i} and ${right - i}: ${shot.pixel(left + i, row)}, ${shot.pixel(right - i, row)}`);
    assert.ok(Math.abs(left + right - 1920) <= 2, `badge from ${left} to ${right}`);
    // Somewhere in the caption's block a pixel of the highlight yellow.
    let yellow = 0;
    for (let py = Math.round(y + 0.04 * 1080); py < y + 0.04 * 1080 + 2 * 1080 * 0.038; py++)
        for (let px = 700; px < 1220; px++)
            if (close(shot.pixel(px, py), [0xff, 0xd6, 0x0a], 40)) yellow++;
    assert.ok(yellow > 20, `${yellow} yellow pixels`);
});

test("the preview canvas draws the video's frame at the playhead where the layout puts it, the camera bubble and the caption", async () => {
    const style = { ...base, camera: { visible: true, layout: "overlay", size: 0.22, position: "bottomRight", shape: "rounded" },
        captions: { look: "pill", size: 1, position: "top", highlightWords: true } };
    const project = { version: 1, style, zoom: { auto: false, defaultScale: 2, regions: [] }, segments: [{ startMs: 0, endMs: 3000, speed: 1 }],
        audio: { systemVolume: 1, micVolume: 1, normalize: false, reduceNoise: false, echoCancellation: false, music: null, voiceMode: false }, masks: [] };
    const plan = { intervalMs: 33, frames: [] };
    const expected = (ms) => decodedFrame(path.join(bundle, "recording.mov"), ms, 1920, 1080);
    for (const ms of [500, 2000]) {
        const answer = await page.evaluate((input) => window.previewHarness.mount(input), { bundlePath: bundle, project, plan, ms, camera: "webcam.mov",
            caption: { text: "hello the world", progress: 0.5 } });
        fs.writeFileSync(path.join(shotFolder("preview-frames"), `canvas-${ms}.png`), Buffer.from(answer.png, "base64"));
        const centre = pixelsOf(answer, decodePng).pixel(960, 540);
        assert.equal(close(centre, [255, 0, 0], 40), ms >= 1500, `centre ${centre} at ${ms} ms (video at ${answer.videoMs})`);
        assert.deepEqual([answer.width, answer.height], [1920, 1080]);
        const shot = pixelsOf(answer, decodePng);
        // The content is 0.84 of the canvas's height (padding 0.08 of its width on each side).
        const pad = 0.08 * 1920;
        const scale = (1080 - 2 * pad) / 1080;
        const x0 = (1920 - 1920 * scale) / 2;
        const frame = expected(ms);
        let differing = 0, compared = 0;
        const worst = [];
        for (let sy = 100; sy < 900; sy += 37)
            for (let sx = 100; sx < 1500; sx += 41) {
                const got = shot.pixel(Math.round(x0 + sx * scale), Math.round(pad + sy * scale));
                const want = frame.pixel(sx, sy);
                compared++;
                if (!got.every((v, i) => Math.abs(v - want[i]) <= 40)) {
                    differing++;
                    worst.push(`${sx},${sy}: ${got} vs ${want}`);
                }
            }
        assert.ok(differing <= 0.05 * compared, `${differing} of ${compared} points differ from ffmpeg's frame at ${ms} ms: ${worst.slice(0, 8).join("; ")}`);
        const side = 0.22 * 1080;
        const margin = Math.max(pad / 2, 0.03 * 1080);
        assert.ok(!close(shot.pixel(Math.round(1920 - margin - side / 2), Math.round(1080 - margin - side / 2)), [0x10, 0x20, 0x30], 8));
        // The caption over the frame, its spoken word in the highlight yellow.
        let yellow = 0;
        for (let py = Math.round(pad + 0.04 * 1080); py < pad + 0.04 * 1080 + 2 * 1080 * 0.038; py++)
            for (let px = 700; px < 1220; px++)
                if (close(shot.pixel(px, py), [0xff, 0xd6, 0x0a], 40)) yellow++;
        assert.ok(yellow > 20, `${yellow} yellow pixels of the caption`);
    }
});
