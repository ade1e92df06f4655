// The editor's export sheet in Chromium against the real `pellix` on a test seat of its own: a
// 4 s recording that pellix-record makes of an area of the seat's display (an orange window on
// it) with its system audio while a tone plays and the test camera, given caption tracks in
// English and German, and a 20 s one. Exports started from the sheet are read back with ffprobe
// and ffmpeg; Open, Show in file manager and Copy reach a test xdg-open, a test file manager on a
// bus of its own and the clipboard as xclip reads it; a Reels export is compared with the
// preview compositor's own page drawing the same document at the same times (the preview canvas
// is not on the editor page yet). Pictures of the sheet's three states go to build/ui-e2e/export/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { promisify } from "node:util";

import { inStore, openEditor, saveState } from "./harness/editor.mjs";
import { dataFolder, invokeAs, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";
import { buildPreviewPage, routePreviewPage } from "./harness/previewPage.mjs";
import { testFileManager, testOpener } from "./harness/standIns.mjs";
import { otherWindow } from "./harness/windows.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const exportBound = 240000;

let pellix, browser, opener, fileManager, scratch, previewFolder, recordingsDir, short, long;

// One recording of the area 0,0,1280,720 of the seat's display by pellix-record into `data`.
async function record(data, args) {
    const tool = process.env.PELLIX_RECORD;
    if (!tool) throw new Error("PELLIX_RECORD names pellix-record");
    const child = spawn(tool, ["record", "--area", "0,0,1280,720", ...args, "--into", data], {
        env: { ...process.env, PELLIX_TEST_DEVICES: "1" }, stdio: ["ignore", "ignore", "pipe"],
    });
    let failure = "";
    child.stderr.on("data", (chunk) => { failure += chunk; });
    const code = await new Promise((resolve) => child.on("exit", resolve));
    if (code !== 0) throw new Error(`pellix-record ${args.join(" ")} failed: ${failure}`);
}

const cue = (startMs, endMs, text) => ({ startMs, endMs, speaker: "you", text });

before(async () => {
    scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-export-e2e-"));
    const tone = path.join(scratch, "tone.wav");
    await run("sox", ["-n", "-r", "48000", "-c", "2", tone, "synth", "60", "sine", "440", "vol", "0.5"]);
    opener = testOpener();
    fileManager = await testFileManager();
    pellix = await startPellix({
        extraPath: opener.folder,
        env: { DBUS_SESSION_BUS_ADDRESS: fileManager.address },
        prepare: async ({ root, home }) => {
            recordingsDir = path.join(home, "Videos", "Pellix");
            writeSettings(root, {
                recordingsDir,
                capture: { fps: 30, countdownSecs: 0, recordSystemAudio: true, recordMicrophone: false, camera: null },
                captions: { autoTranscribe: false },
                onboardingComplete: true,
            });
            // Something to see in the recorded area, and something to hear from the system.
            const card = await otherWindow(640, 360, "Card", "e07020");
            const playing = spawn("paplay", [tone], { stdio: "ignore" });
            try {
                await record(dataFolder(root), ["--system-audio", "--camera", "pellix-test-camera", "--title", "Short", "--seconds", "4"]);
                await record(dataFolder(root), ["--title", "Long", "--seconds", "20"]);
            } finally {
                playing.kill();
                await card.close();
            }
        },
    });
    const listed = await invokeAs(pellix, "main", "search_recordings", { query: "" });
    short = listed.find((hit) => hit.recording.title === "Short").recording;
    long = listed.find((hit) => hit.recording.title === "Long").recording;
    // Captions in two languages, in the recording's own time: one cue from 2.5 to 3.2 s.
    const captions = path.join(short.bundlePath, "captions");
    fs.mkdirSync(captions, { recursive: true });
    fs.writeFileSync(path.join(captions, "en.json"), JSON.stringify({ language: "en", isTranslation: false, cues: [cue(2500, 3200, "Hello from Pellix")] }));
    fs.writeFileSync(path.join(captions, "de.json"), JSON.stringify({ language: "de", isTranslation: true, cues: [cue(2500, 3200, "Hallo von Pellix")] }));
    previewFolder = await buildPreviewPage();
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
    await fileManager?.stop();
    opener?.remove();
    for (const folder of [scratch, previewFolder]) if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// Every toast the page shows, and every text the sheet's progress line and the header's export
// button take, in order, as the page draws them: nothing is missed however briefly it shows.
const recorder = () => {
    window.__toasts = [];
    window.__progress = [];
    window.__header = [];
    const keep = (list, text) => { if (text && list[list.length - 1] !== text) list.push(text); };
    new MutationObserver(() => {
        for (const toast of document.querySelectorAll("[role=status]")) {
            if (toast.dataset.seen) continue;
            toast.dataset.seen = "true";
            window.__toasts.push([toast.dataset.tone, toast.innerText]);
        }
        keep(window.__progress, document.querySelector("[data-export-progress]")?.textContent);
        keep(window.__header, document.querySelector("[data-page=editor] header button:last-of-type")?.textContent);
    }).observe(document, { childList: true, subtree: true, characterData: true });
};

const seen = (window) => window.page.evaluate(() => ({ toasts: window.__toasts, progress: window.__progress, header: window.__header }));
const failedRequests = [/Failed to load resource: the server responded with a status of 400/];

async function sheetWindow() {
    const window = await openWindow(browser, pellix, {
        beforeLoad: async (page) => {
            await page.route("**/favicon.ico", (route) => route.fulfill({ status: 204, body: "" }));
            await page.addInitScript(recorder);
        },
    });
    await window.page.waitForSelector("aside nav button");
    return window;
}

// The sheet, opened with Ctrl+E, once its form is drawn.
async function openSheet(window) {
    await window.page.keyboard.press("Control+e");
    const sheet = window.page.getByRole("dialog", { name: "Export" });
    await sheet.locator("[data-export-state=form]").waitFor({ timeout: 20000 });
    return sheet;
}

const editorJson = (recording) => JSON.parse(fs.readFileSync(path.join(recording.bundlePath, "editor.json"), "utf8"));
const settingsJson = () => JSON.parse(fs.readFileSync(path.join(dataFolder(pellix.root), "settings.json"), "utf8"));
const exportsFolder = () => path.join(recordingsDir, "Exports");
const exported = () => (fs.existsSync(exportsFolder()) ? fs.readdirSync(exportsFolder()).sort() : []);
const pressedPresets = (sheet) => sheet.locator("[data-export-presets] button[aria-pressed=true]").allInnerTexts();
const percentOf = (text) => Number(/(\d+)%/.exec(text)?.[1]);

// The pressed option of each row of option buttons, by the row's name (its first line).
async function chosenOptions(sheet) {
    const chosen = {};
    for (const name of ["Format", "Resolution", "Frame rate", "Quality"]) {
        const pressed = sheet.getByRole("group", { name, exact: true }).locator("button[aria-pressed=true] span").first();
        chosen[name] = await pressed.innerText();
    }
    return chosen;
}

async function exportedFile(sheet) {
    await sheet.getByText("Exported", { exact: true }).waitFor({ timeout: exportBound });
    const file = await sheet.locator("[data-export-file]").getAttribute("title");
    assert.equal(await sheet.locator("[data-export-file]").innerText(), path.basename(file));
    assert.equal(path.dirname(file), exportsFolder());
    return file;
}

async function probe(file) {
    const { stdout } = await run("ffprobe", ["-v", "error", "-show_streams", "-show_format", "-of", "json", file]);
    return JSON.parse(stdout);
}

// The whole file decoded: ffmpeg reports no error.
async function decodesCleanly(file) {
    const { stderr } = await run("ffmpeg", ["-v", "error", "-i", file, "-f", "null", "-"]);
    assert.equal(stderr, "", `${file} decodes with errors`);
}

// The output size the export's geometry gives a document of shape "auto" at a fixed height: the
// recording's crop with its padding, the shorter side at `height`, each side even.
function autoOutputSize(style, sourceWidth, sourceHeight, height) {
    const size = (v) => (Number.isFinite(v) ? Math.min(1, Math.max(0.1, v)) : 1);
    const cropW = size(style.crop?.w) * sourceWidth;
    const cropH = size(style.crop?.h) * sourceHeight;
    const pad = Math.min(0.3, Math.max(0, style.padding ?? 0));
    const m = (cropW * pad) / Math.max(1 - 2 * pad, 0.4);
    const canvasW = cropW + 2 * m;
    const canvasH = cropH + 2 * m;
    const scale = height / Math.min(canvasW, canvasH);
    const even = (v) => (v <= 2 ? 2 : v % 2 === 0 ? v : v + 1);
    return [even(Math.round(canvasW * scale)), even(Math.round(canvasH * scale))];
}

test("Ctrl+E on an auto document offers custom settings; Slack & web exports the cut recording, and Open, Show and Copy hand the file on", async () => {
    const shots = shotFolder("export");
    const window = await sheetWindow();
    try {
        await openEditor(window, short);
        assert.equal(await inStore(window, "return stores.editorStore.getState().project.style.aspect"), "auto");
        // A 1 s cut on the timeline: split at 1 s and at 2 s, and cut the part between.
        for (const at of [1000, 2000]) {
            await inStore(window, "stores.editorStore.getState().setCurrent(value)", at);
            await window.page.keyboard.press("s");
        }
        await window.page.locator("[data-part='1']").click();
        await window.page.getByRole("button", { name: "Cut part" }).click();
        const cut = JSON.stringify([[0, 1000], [2000, short.durationMs]]);
        await waitFor(async () => (await saveState(window)) === "Saved"
            && JSON.stringify(editorJsonOr(short)?.segments?.map((part) => [part.startMs, part.endMs])) === cut, "the cut saved");

        const sheet = await openSheet(window);
        // The default options, which no preset matches on an auto document.
        assert.equal(await sheet.locator("[data-export-hint]").innerText(), "Custom settings");
        assert.deepEqual(await pressedPresets(sheet), []);
        assert.deepEqual(await chosenOptions(sheet), { Format: "MP4", Resolution: "1080p", "Frame rate": "60 fps", Quality: "High" });
        await window.page.screenshot({ path: path.join(shots, "form.png") });
        await sheet.getByRole("button", { name: "Slack & web" }).click();
        assert.deepEqual(await pressedPresets(sheet), ["Slack & web"]);
        assert.equal(await sheet.locator("[data-export-hint]").innerText(), "1080p · 30 fps · small file");

        await sheet.getByRole("button", { name: "Export MP4" }).click();
        const file = await exportedFile(sheet);
        await window.page.screenshot({ path: path.join(shots, "done.png") });
        const { progress, header } = await seen(window);
        const percents = progress.map(percentOf);
        assert.ok(percents.every((value, index) => index === 0 || value > percents[index - 1]), `progress ${progress}`);
        assert.ok(percents.length >= 3, `the progress took ${percents.length} values: ${progress}`);
        assert.ok(header.some((text) => /^Exporting \d+%$/.test(text)), `the header showed ${header}`);
        assert.equal(header[header.length - 1], "Export");

        // H.264 at the size the export's geometry gives, 30 pictures a second, 3 s, with AAC.
        const source = (await probe(path.join(short.bundlePath, "recording.mov"))).streams.find((s) => s.codec_type === "video");
        const movie = await probe(file);
        assert.deepEqual(movie.streams.map((s) => s.codec_name), ["h264", "aac"]);
        const [video] = movie.streams;
        assert.deepEqual([video.width, video.height], autoOutputSize(editorJson(short).style, source.width, source.height, 1080));
        assert.equal(video.avg_frame_rate, "30/1");
        assert.ok(Math.abs(Number(video.nb_frames) - 90) <= 3, `${video.nb_frames} pictures`);
        assert.ok(Math.abs(Number(movie.format.duration) - 3) <= 0.1, `${movie.format.duration} s`);
        await decodesCleanly(file);
        assert.deepEqual(settingsJson().export,
            { format: "mp4", resolution: "p1080", fps: 30, quality: "standard", burnInCaptions: null, captionFiles: true });

        await sheet.getByRole("button", { name: "Open" }).click();
        await waitFor(() => opener.opened().includes(file), "the test xdg-open to get the file");
        await sheet.getByRole("button", { name: "Show in file manager" }).click();
        const uri = pathToFileURL(file).href;
        await waitFor(() => fileManager.shown.some((uris) => uris.length === 1 && uris[0] === uri), "the file manager to be asked to show it");
        await sheet.getByRole("button", { name: "Copy" }).click();
        await waitFor(async () => (await seen(window)).toasts.some(([tone, message]) =>
            tone === "info" && message === "Copied. Paste it into Slack, Mail or the file manager."), "the copied toast");
        const pasted = await waitFor(async () => {
            const { stdout } = await run("xclip", ["-o", "-selection", "clipboard", "-t", "text/uri-list"]).catch(() => ({ stdout: "" }));
            return stdout === `${uri}\r\n` && stdout;
        }, "the clipboard to hold the file's URI", 20000);
        assert.equal(pasted, `${uri}\r\n`);

        // Once the file is gone, each of them says so.
        const away = `${file}.away`;
        fs.renameSync(file, away);
        try {
            for (const name of ["Open", "Show in file manager", "Copy"]) {
                const before = (await seen(window)).toasts.length;
                await sheet.getByRole("button", { name }).click();
                await waitFor(async () => (await seen(window)).toasts.length > before, `${name}'s toast`);
                assert.deepEqual((await seen(window)).toasts.at(-1), ["error", "invalid input: not an exported file"]);
            }
        } finally {
            fs.renameSync(away, file);
        }
        window.expectErrors(failedRequests);
    } finally {
        await window.close();
    }
});

function editorJsonOr(recording) {
    try {
        return editorJson(recording);
    } catch {
        return null;
    }
}

test("Cancel during the 20 s recording's export goes back to the form with no toast and nothing left in Exports", async () => {
    const shots = shotFolder("export");
    const window = await sheetWindow();
    try {
        await openEditor(window, long);
        const before = exported();
        const sheet = await openSheet(window);
        // The last export's options, read afresh for this document.
        assert.deepEqual(await pressedPresets(sheet), ["Slack & web"]);
        await sheet.getByRole("button", { name: "Export MP4" }).click();
        const line = sheet.locator("[data-export-progress]");
        await waitFor(async () => percentOf(await line.innerText().catch(() => "")) >= 10, "10 % of the export", exportBound);
        await window.page.screenshot({ path: path.join(shots, "exporting.png") });
        assert.match(await window.page.locator("[data-page=editor] header button").last().innerText(), /^Exporting \d+%$/);
        await sheet.getByRole("button", { name: "Cancel" }).click();
        const clicked = Date.now();
        await waitFor(async () => (await invokeAs(pellix, "main", "exporting_recording")) === null, "no export running", 10000);
        const stoppedMs = Date.now() - clicked;
        assert.ok(stoppedMs <= 1000, `the export ran on for ${stoppedMs} ms`);
        await sheet.locator("[data-export-state=form]").waitFor({ timeout: 10000 });
        assert.equal(await sheet.locator("[data-export-error]").count(), 0);
        assert.deepEqual((await seen(window)).toasts, []);
        assert.deepEqual(exported(), before);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

// The picture `png` (any size) scaled by area to `width` × `height`, and frame `index` of `movie`,
// as RGB bytes.
function scaledPicture(png, width, height) {
    return execFileSync("ffmpeg", ["-v", "error", "-f", "png_pipe", "-i", "-", "-vf", `scale=${width}:${height}:flags=area`,
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { input: png, maxBuffer: 64 << 20 });
}
function movieFrame(movie, index) {
    return execFileSync("ffmpeg", ["-v", "error", "-i", movie, "-vf", `select=eq(n\\,${index})`, "-frames:v", "1",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], { maxBuffer: 64 << 20 });
}

// The per-channel mean and 99.5th percentile of the difference of two RGB pictures, each first
// reduced 4× by area, and the largest difference.
function difference(a, b, width, height) {
    const w = width / 4, h = height / 4;
    const reduce = (bytes) => {
        const out = new Float64Array(w * h * 3);
        for (let y = 0; y < height; y++)
            for (let x = 0; x < width; x++)
                for (let c = 0; c < 3; c++) out[(Math.floor(y / 4) * w + Math.floor(x / 4)) * 3 + c] += bytes[(y * width + x) * 3 + c] / 16;
        return out;
    };
    const [ra, rb] = [reduce(a), reduce(b)];
    return [0, 1, 2].map((c) => {
        const d = [];
        for (let i = c; i < ra.length; i += 3) d.push(Math.abs(ra[i] - rb[i]));
        d.sort((x, y) => x - y);
        return { mean: d.reduce((s, v) => s + v, 0) / d.length, p995: d[Math.floor(0.995 * d.length)], max: d[d.length - 1] };
    });
}

// The preview compositor's own bounds for a document with shadows and soft edges, as its
// comparison with the export uses them.
const bounds = { mean: 6, p995: 32 };

test("Reels burns in the first caption language and turns the document to 9:16; its export is 1080 × 1920 and matches the paused canvas", async () => {
    const shots = shotFolder("export");
    const window = await sheetWindow();
    try {
        await openEditor(window, short);
        const languages = await invokeAs(pellix, "main", "caption_languages", { id: short.id });
        assert.deepEqual([...languages].sort(), ["de", "en"]);
        const sheet = await openSheet(window);
        await sheet.getByRole("button", { name: "Reels" }).click();
        assert.deepEqual(await pressedPresets(sheet), ["Reels"]);
        assert.equal(await sheet.getByRole("combobox", { name: "Captions" }).inputValue(), languages[0]);
        const hint = await sheet.locator("[data-export-hint]").innerText();
        assert.equal(hint, "1080×1920 · 30 fps · captions. Switches the video to 9:16 in the editor too.");
        await waitFor(() => editorJsonOr(short)?.style?.aspect === "vertical", "editor.json at 9:16", 10000);
        await window.page.screenshot({ path: path.join(shots, "reels-form.png") });
        await sheet.getByRole("button", { name: "Export MP4" }).click();
        const file = await exportedFile(sheet);
        const [video] = (await probe(file)).streams;
        assert.deepEqual([video.width, video.height], [1080, 1920]);

        // The same document drawn by the preview compositor's page, paused at the same source
        // times, scaled to the export's size. The times lie outside the cue, which the preview
        // is not asked to draw: output 0.5 s (source 0.5 s) and 2.7 s (source 3.7 s, after the cut).
        const project = editorJson(short);
        const plan = await invokeAs(pellix, "main", "preview_plan", { id: short.id, project });
        const preview = await openWindow(browser, pellix, { width: 1000, height: 700,
            beforeLoad: (page) => routePreviewPage(page, previewFolder, pellix.info.url) });
        try {
            await preview.page.goto(new URL("preview-page/index.html", pellix.info.url).href);
            await preview.page.waitForFunction(() => document.body.dataset.ready === "true");
            const failures = [];
            for (const [outputMs, sourceMs] of [[500, 500], [2700, 3700]]) {
                const answer = await preview.page.evaluate((input) => window.previewHarness.mount(input),
                    { bundlePath: short.bundlePath, project, plan, ms: sourceMs, camera: "webcam.mov" });
                const png = Buffer.from(answer.png, "base64");
                fs.writeFileSync(path.join(shots, `reels-${outputMs}-preview.png`), png);
                execFileSync("ffmpeg", ["-v", "error", "-y", "-i", file, "-vf", `select=eq(n\\,${(outputMs * 30) / 1000})`, "-frames:v", "1",
                    path.join(shots, `reels-${outputMs}-export.png`)]);
                const channels = difference(scaledPicture(png, 1080, 1920), movieFrame(file, (outputMs * 30) / 1000), 1080, 1920);
                channels.forEach(({ mean, p995 }, c) => {
                    console.log(`# reels ${outputMs} ms channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`);
                    if (!(mean <= bounds.mean && p995 <= bounds.p995)) failures.push(`${outputMs} ms channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`);
                });
            }
            assert.deepEqual(failures, []);
            // Within the cue the export has the caption burned in, which the preview lacks.
            const within = await preview.page.evaluate((input) => window.previewHarness.mount(input),
                { bundlePath: short.bundlePath, project, plan, ms: 2800, camera: "webcam.mov" });
            const captioned = difference(scaledPicture(Buffer.from(within.png, "base64"), 1080, 1920), movieFrame(file, 54), 1080, 1920);
            assert.ok(captioned.some(({ max }) => max > 60), `the caption is not in the export: ${JSON.stringify(captioned)}`);
            preview.expectErrors();
        } finally {
            await preview.close();
        }
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("GIF hides the frame rate, quality and caption-file rows; the GIF decodes at 15 fps with no sound", async () => {
    const window = await sheetWindow();
    try {
        await openEditor(window, short);
        const sheet = await openSheet(window);
        const rows = () => sheet.locator("[data-export-row]").count();
        assert.equal(await rows(), 5);
        await sheet.getByRole("button", { name: "GIF", exact: true }).click();
        assert.equal(await rows(), 2);
        for (const name of ["Frame rate", "Quality"]) assert.equal(await sheet.getByRole("group", { name }).count(), 0);
        assert.equal(await sheet.getByRole("switch", { name: "Save caption files" }).count(), 0);
        assert.deepEqual(await pressedPresets(sheet), ["GIF"]);
        await sheet.getByRole("button", { name: "Export GIF" }).click();
        const file = await exportedFile(sheet);
        assert.equal(path.extname(file), ".gif");
        const gif = await probe(file);
        assert.deepEqual(gif.streams.map((s) => s.codec_name), ["gif"]);
        const { stdout } = await run("ffprobe", ["-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames",
            "-of", "csv=p=0", file]);
        const rate = Number(stdout) / Number(gif.format.duration);
        assert.ok(Math.abs(rate - 15) < 0.5, `${stdout.trim()} pictures in ${gif.format.duration} s`);
        await decodesCleanly(file);
        assert.equal(settingsJson().export.captionFiles, false, "no caption files are asked for with a GIF");
        window.expectErrors();
    } finally {
        await window.close();
    }
});

async function storeExportOptions(change) {
    const settings = await invokeAs(pellix, "main", "get_settings");
    Object.assign(settings.export, change);
    await invokeAs(pellix, "main", "update_settings", { settings });
}

test("a stored rate of 24 selects no button and is sent; 29 shows the back end's refusal in the form", async () => {
    try {
        await storeExportOptions({ format: "mp4", resolution: "p720", fps: 24, quality: "standard" });
        let window = await sheetWindow();
        try {
            await openEditor(window, long);
            const sheet = await openSheet(window);
            assert.equal(await sheet.getByRole("group", { name: "Frame rate" }).locator("button[aria-pressed=true]").count(), 0);
            await sheet.getByRole("button", { name: "Export MP4" }).click();
            await sheet.locator("[data-export-state=exporting]").waitFor();
            await waitFor(() => settingsJson().export.fps === 24, "24 fps remembered");
            await waitFor(async () => (await invokeAs(pellix, "main", "exporting_recording")) === long.id, "the 24 fps export running", 60000);
            await sheet.getByRole("button", { name: "Cancel" }).click();
            await sheet.locator("[data-export-state=form]").waitFor({ timeout: 20000 });
            window.expectErrors();
        } finally {
            await window.close();
        }

        await storeExportOptions({ fps: 29 });
        window = await sheetWindow();
        try {
            await openEditor(window, long);
            const sheet = await openSheet(window);
            await sheet.getByRole("button", { name: "Export MP4" }).click();
            await sheet.locator("[data-export-error]").waitFor();
            assert.equal(await sheet.locator("[data-export-error]").innerText(), "invalid input: frame rate must be 24, 25, 30, 50 or 60");
            assert.equal(await sheet.locator("[data-export-state=form]").count(), 1);
            assert.deepEqual((await seen(window)).toasts, []);
            window.expectErrors(failedRequests);
        } finally {
            await window.close();
        }
    } finally {
        await storeExportOptions({ resolution: "p1080", fps: 30 });
    }
});

test("a finish with the sheet closed says so and reopens on the form; a double click exports once; a missing movie fails in the form and a toast", async () => {
    const window = await sheetWindow();
    try {
        await openEditor(window, short);
        let sheet = await openSheet(window);
        await sheet.getByRole("button", { name: "Slack & web" }).click();
        const videos = () => exported().filter((name) => name.endsWith(".mp4"));
        const before = videos();
        // The export is held back on its way until the sheet is closed, so it cannot finish first.
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        const asked = [];
        await window.page.route("**/ipc/export_recording", async (route) => { asked.push(route.request().postData()); await held; await route.continue(); });
        await sheet.getByRole("button", { name: "Export MP4" }).dblclick();
        await sheet.getByRole("button", { name: "Close" }).click();
        await sheet.waitFor({ state: "detached" });
        release();
        await window.page.unroute("**/ipc/export_recording");
        assert.equal(asked.length, 1);
        await waitFor(async () => (await seen(window)).toasts.some(([tone, message]) => tone === "info" && message === "Export finished."),
            "Export finished.", exportBound);
        await window.page.locator("[data-page=editor] header button").last().click();
        sheet = window.page.getByRole("dialog", { name: "Export" });
        await sheet.locator("[data-export-state=form]").waitFor();
        // Nothing more was queued: no export runs, and one more file is there.
        await sleep(1500);
        assert.equal(await invokeAs(pellix, "main", "exporting_recording"), null);
        assert.equal(videos().length, before.length + 1, `${videos()} after ${before}`);
        await sheet.getByRole("button", { name: "Close" }).click();

        await openEditor(window, long);
        const movie = path.join(long.bundlePath, "recording.mov");
        fs.renameSync(movie, `${movie}.away`);
        try {
            sheet = await openSheet(window);
            await sheet.getByRole("button", { name: "Export MP4" }).click();
            await sheet.locator("[data-export-error]").waitFor({ timeout: exportBound });
            const message = await sheet.locator("[data-export-error]").innerText();
            assert.ok(message.length > 0);
            assert.ok(!message.toLowerCase().includes("cancel"), message);
            const { toasts } = await seen(window);
            assert.ok(toasts.some(([tone, text]) => tone === "error" && text === `Export failed: ${message}`), JSON.stringify(toasts));
        } finally {
            fs.renameSync(`${movie}.away`, movie);
        }
        // The page's screen video may ask for the movie while it is away.
        window.expectErrors([/Failed to load resource/]);
    } finally {
        await window.close();
    }
});
