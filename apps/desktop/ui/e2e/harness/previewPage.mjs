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

// The export's frame at `ms` (at 30 frames a second) as a picture, decoded by ffmpeg.
export function exportedFrame(file, ms, width = 1920, height = 1080) {
    const raw = execFileSync("ffmpeg", ["-v", "error", "-i", file, "-vf", `select=eq(n\\,${Math.round((ms * 30) / 1000)})`, "-frames:v", "1",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
    return { width, height, pixel: (x, y) => [...raw.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)] };
}

// How far a paused preview may be from the export's frame, both reduced 4× by area: blurs and
// shadows may differ between the canvas and the exporter, so a document with them (D2) has the
// wider bounds.
export const previewExportBounds = { D1: { mean: 3, p995: 16 }, D2: { mean: 6, p995: 32 } };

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
