// The preview's test page (e2e/preview-page), built once per test file into a folder of its own
// and served to a Chromium page through request routing: on an address of its own when no back
// end is needed, or under the endpoint's address so that its commands and assets reach the real
// back end.

import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const ui = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const require = createRequire(path.join(ui, "package.json"));

export async function buildPreviewPage() {
    const { build } = await import(require.resolve("vite"));
    const outDir = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-preview-page-"));
    await build({
        configFile: false,
        logLevel: "warn",
        root: path.join(ui, "e2e/preview-page"),
        base: "./",
        publicDir: false,
        esbuild: { jsx: "automatic" },
        build: { outDir, emptyOutDir: true, target: "es2022", modulePreload: false, reportCompressedSize: false },
    });
    return outDir;
}

// The same page's script as one classic script, for running inside the shell's own window.
export async function buildPreviewScript() {
    const { build } = await import(require.resolve("vite"));
    const outDir = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-preview-script-"));
    await build({
        configFile: false,
        logLevel: "warn",
        publicDir: false,
        esbuild: { jsx: "automatic" },
        define: { "process.env.NODE_ENV": JSON.stringify("production") },
        build: {
            outDir, emptyOutDir: true, target: "es2022", reportCompressedSize: false,
            lib: { entry: path.join(ui, "e2e/preview-page/harness.tsx"), formats: ["iife"], name: "pellixPreviewHarness", fileName: () => "harness.js" },
        },
    });
    const script = fs.readFileSync(path.join(outDir, "harness.js"), "utf8");
    fs.rmSync(outDir, { recursive: true, force: true });
    return script;
}

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

// Serves the built page at `${base}preview-page/…` on `page`; answers the page's address.
export async function routePreviewPage(page, folder, base) {
    const prefix = new URL("preview-page/", base).href;
    await page.route(`${prefix}**`, (route) => {
        const relative = decodeURIComponent(new URL(route.request().url()).pathname.split("/preview-page/")[1] || "index.html");
        const file = path.join(folder, relative);
        if (!file.startsWith(folder) || !fs.existsSync(file)) return route.fulfill({ status: 404, body: "" });
        return route.fulfill({ status: 200, contentType: types[path.extname(file)] ?? "application/octet-stream", body: fs.readFileSync(file) });
    });
    return `${prefix}index.html`;
}

// The page's PNG answer as pixels.
export function pixelsOf(answer, decodePng) {
    return decodePng(Buffer.from(answer.png, "base64"));
}

// The luminance's variance within 8 × 8 windows, averaged over the box: what detail is left.
export function localVariance(picture, x0, y0, w, h) {
    let total = 0, windows = 0;
    for (let wy = Math.round(y0); wy + 8 <= Math.round(y0 + h); wy += 8)
        for (let wx = Math.round(x0); wx + 8 <= Math.round(x0 + w); wx += 8) {
            let sum = 0, squares = 0;
            for (let y = wy; y < wy + 8; y++)
                for (let x = wx; x < wx + 8; x++) {
                    const [r, g, b] = picture.pixel(x, y);
                    const l = 0.299 * r + 0.587 * g + 0.114 * b;
                    sum += l;
                    squares += l * l;
                }
            total += squares / 64 - (sum / 64) ** 2;
            windows++;
        }
    return total / windows;
}

// The pixels of an exported 1920-wide movie's frame at `ms` (at 30 frames a second), as RGB.
export function exportedFrame(file, ms) {
    const raw = execFileSync("ffmpeg", ["-v", "error", "-i", file, "-vf", `select=eq(n\\,${Math.round((ms * 30) / 1000)})`, "-frames:v", "1",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
    return (x, y) => [...raw.subarray((y * 1920 + x) * 3, (y * 1920 + x) * 3 + 3)];
}

// How far a paused preview may be from the export's frame, both reduced 4× by area: blurs and
// shadows may differ between the canvas and the exporter, so a document with them (D2) has the
// wider bounds.
export const previewExportBounds = { D1: { mean: 3, p995: 16 }, D2: { mean: 6, p995: 32 } };

// The average of each 4 × 4 block of a width × height picture, per channel (RGB).
export function reducedByFour(pixel, width, height) {
    const w = width / 4, h = height / 4;
    const out = new Float64Array(w * h * 3);
    for (let y = 0; y < h; y++)
        for (let x = 0; x < w; x++)
            for (let dy = 0; dy < 4; dy++)
                for (let dx = 0; dx < 4; dx++) {
                    const p = pixel(4 * x + dx, 4 * y + dy);
                    for (let c = 0; c < 3; c++) out[(y * w + x) * 3 + c] += p[c] / 16;
                }
    return { w, h, data: out };
}

// Per channel, the mean and the 99.5th percentile of the absolute differences of two reduced pictures.
export function differenceFigures(a, b) {
    return [0, 1, 2].map((c) => {
        const d = [];
        for (let i = c; i < a.data.length; i += 3) d.push(Math.abs(a.data[i] - b.data[i]));
        d.sort((x, y) => x - y);
        return { mean: d.reduce((s, v) => s + v, 0) / d.length, p995: d[Math.floor(0.995 * d.length)] };
    });
}

const motionFields = ["t", "zoom", "focusX", "focusY", "cameraScale", "cameraFlip", "faceX", "faceY", "loupe", "loupeX", "loupeY"];

// Where the page's samples differ from the exporter's table: every number must be the same
// double (Object.is), the rest the same values.
export function tableDifferences(got, cases) {
    const wrong = [];
    got.forEach((sample, i) => {
        const want = cases[i].sample;
        for (const f of motionFields)
            if (!Object.is(sample[f], want[f])) wrong.push(`${cases[i].at} ${f}: ${sample[f]} ≠ ${want[f]}`);
        for (const f of ["x", "y", "scale", "opacity", "kind"])
            if (!Object.is(sample.cursor?.[f], want.cursor?.[f])) wrong.push(`${cases[i].at} cursor.${f}`);
        if (JSON.stringify(sample.ripples) !== JSON.stringify(want.ripples) || JSON.stringify(sample.keys) !== JSON.stringify(want.keys))
            wrong.push(`${cases[i].at} ripples or keys`);
    });
    return wrong;
}
