// The editor in Chromium against the real `pellix` on a test seat: a recording made by
// pellix-record while xdotool clicks, and movies made by ffmpeg and imported, one with a
// transcript holding two "um"s. Opened as the recording page opens it; "s" and the timeline's
// drags land in editor.json; Ctrl+K and Meta+K open the command menu; the filler words are cut;
// an edit made just before leaving is saved; a save that fails says so and is retried.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { inStore, keepExportEnds, openEditor, previewPicture, saveState } from "./harness/editor.mjs";
import { dataFolder, invokeAs, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";
import { decodePng } from "./harness/png.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Six seconds of the seat's display recorded apart from its pointer, which xdotool moves and
// clicks meanwhile, into the data folder pellix is about to open.
async function clickedRecording(data) {
    const tool = process.env.PELLIX_RECORD;
    if (!tool) throw new Error("PELLIX_RECORD names pellix-record");
    const child = spawn(tool, ["record", "--display", "main", "--hide-cursor", "--shortcuts", "--title", "Clicked",
        "--seconds", "6", "--into", data], { stdio: ["ignore", "ignore", "pipe"] });
    let failure = "";
    child.stderr.on("data", (chunk) => { failure += chunk; });
    const ended = new Promise((resolve) => child.on("exit", resolve));
    for (let click = 0; click < 6 && child.exitCode === null; click++) {
        await sleep(700);
        await run("xdotool", ["mousemove", String(200 + click * 60), String(150 + click * 30), "click", "1"]).catch(() => {});
    }
    if (await ended !== 0) throw new Error(`pellix-record failed: ${failure}`);
}

// A movie of `seconds` made by ffmpeg: a grey picture at 30 frames a second with a tone. With
// `blocks`, its frame index is drawn as a row of ten blocks, white for a one, most significant
// bit first, so a frame names itself in its pixels.
async function movie(folder, name, seconds, { blocks = false } = {}) {
    const file = path.join(folder, name);
    const bits = Array.from({ length: 10 }, (_, bit) =>
        `drawbox=x=${bit * 32}:y=60:w=32:h=60:t=fill:c=white:enable='eq(mod(floor(n/${2 ** (9 - bit)}),2),1)'`);
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `color=c=gray:s=320x180:r=30:d=${seconds}`,
        "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`,
        "-vf", blocks ? bits.join(",") : "null",
        "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac", "-shortest", file]);
    return file;
}

const word = (startMs, endMs, text) => ({ startMs, endMs, text });

let pellix;
let browser;
let clicked;
let spoken;
let plain;

before(async () => {
    pellix = await startPellix({
        prepare: async ({ root, home }) => {
            const data = dataFolder(root);
            writeSettings(root, {
                recordingsDir: path.join(home, "Videos", "Pellix"),
                capture: { countdownSecs: 0, recordSystemAudio: false, recordMicrophone: false, camera: null },
                captions: { autoTranscribe: false },
                onboardingComplete: true,
            });
            await clickedRecording(data);
        },
    });
    browser = await launchBrowser();
    const listed = await invokeAs(pellix, "main", "search_recordings", { query: "" });
    clicked = listed.find((hit) => hit.recording.title === "Clicked").recording;
    const movies = fs.mkdtempSync(path.join(pellix.root, "movies-"));
    spoken = await invokeAs(pellix, "main", "import_video", { path: await movie(movies, "spoken.mp4", 10) });
    plain = await invokeAs(pellix, "main", "import_video", { path: await movie(movies, "plain.mp4", 10) });
    fs.writeFileSync(path.join(spoken.bundlePath, "transcript.json"), JSON.stringify({
        locale: "en-US", createdAt: "2026-01-01T00:00:00Z",
        segments: [{
            speaker: "you", startMs: 0, endMs: 9000, text: "so um this is umm well",
            words: [word(500, 800, "so"), word(2000, 2300, "Um,"), word(3000, 3400, "this"), word(6000, 6250, "umm")],
        }],
    }));
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
});

const editorJson = (recording) => path.join(recording.bundlePath, "editor.json");
const savedParts = (recording) => JSON.parse(fs.readFileSync(editorJson(recording), "utf8")).segments.map((part) => [part.startMs, part.endMs]);
const savedZooms = (recording) => JSON.parse(fs.readFileSync(editorJson(recording), "utf8")).zoom.regions.map((zoom) => [zoom.startMs, zoom.endMs]);

async function editorWindow(options) {
    const window = await openWindow(browser, pellix, options);
    await window.page.waitForSelector("aside nav button");
    return window;
}

const setPlayhead = (window, ms) => inStore(window, "stores.editorStore.getState().setCurrent(value)", ms);
const durationOf = (window) => inStore(window, "return stores.editorStore.getState().recording.durationMs");

test("Edit & export opens the editor; \"s\" at 3 s splits it, and editor.json holds both parts after Saving…", async () => {
    const shots = shotFolder("chromium-editor");
    const window = await editorWindow();
    try {
        // The document is held back a moment, so the page shows it is opening.
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        await window.page.route("**/ipc/load_editor", async (route) => { await held; await route.continue(); });
        await inStore(window, "stores.routeStore.getState().openRecording(value); stores.routeStore.getState().navigate('editor');", clicked.id);
        await window.page.getByText("Opening editor…", { exact: true }).waitFor();
        release();
        await window.page.waitForSelector("[data-timeline]", { timeout: 30000 });
        await waitFor(async () => (await saveState(window)) === "Saved", "Saved");
        await window.page.unroute("**/ipc/load_editor");
        assert.equal(await window.page.getByRole("heading", { name: "Clicked" }).count(), 1);
        assert.ok(!fs.existsSync(editorJson(clicked)), "opening writes nothing");
        const durationMs = await durationOf(window);
        assert.ok(durationMs > 4000, `a recording of ${durationMs} ms`);

        await setPlayhead(window, 3000);
        await window.page.keyboard.press("s");
        assert.equal(await saveState(window), "Saving…");
        await waitFor(async () => (await saveState(window)) === "Saved", "Saved after the split");
        assert.deepEqual(savedParts(clicked), [[0, 3000], [3000, durationMs]]);
        // The clicks were recorded apart from the picture, so the default zooms come from them.
        assert.ok(await inStore(window, "return stores.editorStore.getState().hasCursor"), "the pointer was recorded");
        await window.page.screenshot({ path: path.join(shots, "editor-light.png") });
        window.expectErrors();
    } finally {
        await window.close();
    }
});

// The pointer moved from the middle of `locator` by dx pixels, pressed all the way.
async function drag(window, locator, dx, { at = 0.5 } = {}) {
    const box = await locator.boundingBox();
    const x = box.x + box.width * at;
    const y = box.y + box.height / 2;
    await window.page.mouse.move(x, y);
    await window.page.mouse.down();
    await window.page.mouse.move(x + dx / 2, y, { steps: 3 });
    await window.page.mouse.move(x + dx, y, { steps: 3 });
    await window.page.mouse.up();
}

const trackWidth = (window) => window.page.locator("[data-segment-track]").evaluate((track) => track.getBoundingClientRect().width);

test("the timeline's drags stop at their limits, read back from editor.json", async () => {
    const shots = shotFolder("chromium-editor");
    const window = await editorWindow();
    try {
        await openEditor(window, plain);
        const durationMs = await durationOf(window);
        const width = await trackWidth(window);
        const msPerPixel = durationMs / width;
        const settled = async (what) => {
            await waitFor(async () => (await saveState(window)) === "Saving…" || (await saveState(window)) === "Saved", what);
            await waitFor(async () => (await saveState(window)) === "Saved", what);
        };

        // The left handle past 0 stops at 0; past the part's end it stops 200 ms before it.
        await drag(window, window.page.locator("[data-trim=start]"), 200);
        await settled("a trim");
        const [[trimmed]] = savedParts(plain);
        assert.ok(Math.abs(trimmed - 200 * msPerPixel) <= msPerPixel, `trimmed to ${trimmed}`);
        await drag(window, window.page.locator("[data-trim=start]"), -width);
        await settled("a trim to 0");
        assert.deepEqual(savedParts(plain), [[0, durationMs]]);
        await drag(window, window.page.locator("[data-trim=start]"), width * 2);
        await settled("a trim past the end");
        assert.deepEqual(savedParts(plain), [[durationMs - 200, durationMs]]);
        // The right handle past the part's start stops 200 ms after it.
        const whole = (ms) => inStore(window, `stores.editorStore.getState().update((p) => { p.segments = [{ startMs: 0, endMs: value, speed: 1 }]; })`, ms);
        await whole(durationMs);
        await drag(window, window.page.locator("[data-trim=end]"), -width * 2);
        await settled("a trim of the end");
        assert.deepEqual(savedParts(plain), [[0, 200]]);
        await whole(durationMs);
        await settled("the whole recording again");

        // A zoom at 2 s: its right grip dragged to its left edge leaves it 300 ms long; its body
        // dragged past the end keeps it whole, ending at the end.
        await setPlayhead(window, 2000);
        await window.page.getByRole("button", { name: "Zoom", exact: true }).click();
        await settled("a new zoom");
        const zoom = window.page.locator("[data-zoom]").first();
        const zoomIndex = Number(await zoom.getAttribute("data-zoom"));
        const [startMs, endMs] = savedZooms(plain)[zoomIndex];
        assert.equal(endMs - startMs, 3000);
        await drag(window, zoom.locator("[data-grip=end]"), -width);
        await settled("a zoom resized");
        assert.deepEqual(savedZooms(plain)[zoomIndex], [startMs, startMs + 300]);
        await window.page.screenshot({ path: path.join(shots, "drag-light.png") });
        await drag(window, zoom, width);
        await settled("a zoom moved");
        assert.deepEqual(savedZooms(plain)[zoomIndex], [durationMs - 300, durationMs]);

        // A cut from 4 to 6 s and the playhead at 7 s: 0:05 of 0:08. A part at 2× halves its share.
        await inStore(window, "stores.editorStore.getState().update((p) => { p.segments = [{startMs: 0, endMs: 4000, speed: 1}, {startMs: 6000, endMs: 10000, speed: 1}]; })");
        await setPlayhead(window, 7000);
        const time = window.page.locator("[data-transport-time]");
        await waitFor(async () => (await time.innerText()) === "0:05 / 0:08", "0:05 / 0:08");
        // A press on the cut moves the playhead into it and clears the selection.
        await window.page.locator("[data-part='0']").click();
        const track = await window.page.locator("[data-segment-track]").boundingBox();
        await window.page.mouse.click(track.x + track.width * 0.5, track.y + track.height / 2);
        assert.deepEqual(await inStore(window, "const s = stores.editorStore.getState(); return [s.selection, Math.round(s.currentMs / 100)]"),
            [null, Math.round(durationMs / 2 / 100)]);
        await window.page.locator("[data-part='1']").click();
        await window.page.getByRole("button", { name: "2×", exact: true }).click();
        await waitFor(async () => (await time.innerText()).endsWith(" / 0:06"), "0:06 in all");
        await settled("a part at 2×");
        const saved = JSON.parse(fs.readFileSync(editorJson(plain), "utf8")).segments;
        assert.deepEqual(saved.map((part) => part.speed), [1, 2]);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("Ctrl+K and Meta+K open the commands; the search lists what matches; Enter runs the highlighted one", async () => {
    const shots = shotFolder("chromium-editor");
    for (const colorScheme of ["light", "dark"]) {
        const window = await editorWindow({ colorScheme });
        try {
            await openEditor(window, clicked);
            const dialog = window.page.getByRole("dialog", { name: "Commands" });
            for (const keys of ["Control+k", "Meta+k"]) {
                await window.page.keyboard.press(keys);
                await dialog.waitFor();
                const search = window.page.getByRole("combobox", { name: "Search commands" });
                assert.equal(await search.getAttribute("placeholder"), "Type a command…");
                assert.equal(await search.evaluate((field) => field === document.activeElement), true);
                // Inside the field "s" is typed, and the same keys close the menu.
                await window.page.keyboard.press("s");
                assert.equal(await search.inputValue(), "s");
                await window.page.keyboard.press(keys);
                await dialog.waitFor({ state: "detached" });
            }
            await window.page.keyboard.press("Control+k");
            await window.page.keyboard.type("show captions");
            const rows = window.page.getByRole("option");
            assert.deepEqual(await rows.allInnerTexts(), ["Show captions in preview\nSettings"]);
            if (colorScheme === "light") await window.page.screenshot({ path: path.join(shots, "menu-light.png") });
            await window.page.keyboard.press("Enter");
            await dialog.waitFor({ state: "detached" });
            assert.equal(await inStore(window, "return stores.editorUiStore.getState().previewCaptions"), true);
            await window.page.keyboard.press("Control+k");
            await window.page.keyboard.type("no such thing");
            assert.equal(await window.page.getByText("No matching commands.", { exact: true }).count(), 1);
            // Ctrl+E closes the menu before the export sheet would open.
            await window.page.keyboard.press("Control+e");
            await dialog.waitFor({ state: "detached" });
            // The sheet shows once its settings have come, which on a loaded machine may be after
            // the next key: it is closed first, so that the menu below opens over the editor.
            const sheet = window.page.getByRole("dialog", { name: "Export" });
            await sheet.getByRole("button", { name: "Close" }).click();
            await sheet.waitFor({ state: "detached" });
            await window.page.keyboard.press("Control+k");
            await dialog.waitFor();
            if (colorScheme === "dark") {
                await window.page.screenshot({ path: path.join(shots, "menu-dark.png") });
            }
            await window.page.keyboard.press("Escape");
            await dialog.waitFor({ state: "detached" });
            if (colorScheme === "dark") await window.page.screenshot({ path: path.join(shots, "editor-dark.png") });
            window.expectErrors();
        } finally {
            await window.close();
        }
    }
});

async function runCommand(window, label) {
    await window.page.keyboard.press("Control+k");
    await window.page.keyboard.type(label);
    await window.page.getByRole("option", { name: label }).click();
}

const toastTexts = (window) => window.page.locator("[role=status], [role=alert]").allInnerTexts();

test("Remove “um”s cuts each filler word with 40 ms either side; without a transcript it asks for one", async () => {
    const window = await editorWindow();
    try {
        await openEditor(window, clicked);
        await runCommand(window, "Remove “um”s");
        await window.page.getByText("Transcribe this recording first.", { exact: true }).waitFor();

        await openEditor(window, spoken);
        const durationMs = await durationOf(window);
        await runCommand(window, "Remove “um”s");
        await window.page.getByText("Removed 2 filler words.", { exact: true }).waitFor();
        await waitFor(async () => (await saveState(window)) === "Saved" && fs.existsSync(editorJson(spoken)), "the cut saved");
        assert.deepEqual(savedParts(spoken), [[0, 1960], [2340, 5960], [6290, durationMs]]);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("an edit followed within 50 ms by Back or by another recording is saved with its own document", async () => {
    const window = await editorWindow();
    try {
        for (const leave of ["back", "another"]) {
            fs.rmSync(editorJson(plain), { force: true });
            fs.rmSync(editorJson(spoken), { force: true });
            await openEditor(window, plain);
            const at = leave === "back" ? 2500 : 4500;
            await setPlayhead(window, at);
            await window.page.keyboard.press("s");
            if (leave === "back") await window.page.getByRole("button", { name: "Back to recording" }).click();
            else await inStore(window, "stores.routeStore.getState().openRecording(value); stores.routeStore.getState().navigate('editor');", spoken.id);
            await waitFor(() => fs.existsSync(editorJson(plain)), `${leave}: the edit saved`);
            const durationMs = plain.durationMs;
            assert.deepEqual(savedParts(plain), [[0, at], [at, durationMs]], leave);
            if (leave === "another") {
                await waitFor(() => inStore(window, "const s = stores.editorStore.getState(); return s.id === value && s.project !== null;", spoken.id),
                    "the other recording open");
                assert.equal(await inStore(window, "return stores.editorStore.getState().id"), spoken.id);
                await sleep(800);
                assert.ok(!fs.existsSync(editorJson(spoken)), "the other recording was not written");
            } else {
                assert.equal(await window.page.locator("[data-page=editor]").count(), 0);
            }
        }
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("a save that fails shows the back end's text and \"Not saved\", keeps the file, and the retry saves it", async () => {
    const window = await editorWindow();
    try {
        fs.rmSync(editorJson(spoken), { force: true });
        await openEditor(window, spoken);
        await setPlayhead(window, 3000);
        await window.page.keyboard.press("s");
        await waitFor(() => fs.existsSync(editorJson(spoken)), "the first save");
        await waitFor(async () => (await saveState(window)) === "Saved", "Saved");
        const before = fs.readFileSync(editorJson(spoken), "utf8");

        const blocker = path.join(spoken.bundlePath, "editor.json.tmp");
        fs.mkdirSync(blocker);
        const refusals = [];
        window.page.on("response", async (response) => {
            if (response.url().endsWith("/ipc/save_editor") && response.status() !== 200) refusals.push((await response.json()).message);
        });
        await setPlayhead(window, 6000);
        await window.page.keyboard.press("s");
        await waitFor(async () => (await saveState(window)) === "Not saved", "Not saved");
        await waitFor(() => refusals.length > 0, "the refusal's text");
        assert.equal(refusals.length, 1);
        assert.ok(refusals[0].length > 0);
        await window.page.getByText(refusals[0], { exact: true }).waitFor();
        assert.equal(fs.readFileSync(editorJson(spoken), "utf8"), before);

        fs.rmSync(blocker, { recursive: true });
        await waitFor(async () => (await saveState(window)) === "Saved", "saved by the retry", 20000);
        assert.deepEqual(savedParts(spoken), [[0, 3000], [3000, 6000], [6000, spoken.durationMs]]);
        window.expectErrors([/Failed to load resource: the server responded with a status of 400/]);
    } finally {
        await window.close();
    }
});

// The frame index a picture of the blocks movie shows, from the middle row of its blocks: the
// picture is W × H grey bytes, the movie drawn over the whole of it.
function frameIndexOf(picture, width, height) {
    let index = 0;
    for (let bit = 0; bit < 10; bit++) {
        const x = Math.floor(((bit * 32 + 16) / 320) * width);
        const y = Math.floor(height / 2);
        index = index * 2 + (picture[y * width + x] > 128 ? 1 : 0);
    }
    return index;
}

async function exportedFrame(file, seconds) {
    const { stdout } = await run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
        "-of", "csv=p=0", file]);
    const [width, height] = stdout.trim().split(",").map(Number);
    const picture = await new Promise((resolve, reject) => {
        execFile("ffmpeg", ["-v", "error", "-i", file, "-ss", String(seconds), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"],
            { encoding: "buffer", maxBuffer: 64 << 20 }, (error, out) => (error ? reject(error) : resolve(out)));
    });
    return frameIndexOf(picture, width, height);
}

// A new import of the 8-second blocks movie, opened in `window` with nothing around the picture,
// so that the movie's blocks fill the preview's canvas and the exported frame.
async function openBlocks(window, name) {
    const movies = fs.mkdtempSync(path.join(pellix.root, `${name}-`));
    const blocks = await invokeAs(pellix, "main", "import_video", { path: await movie(movies, `${name}.mp4`, 8, { blocks: true }) });
    await openEditor(window, blocks);
    await inStore(window, `stores.editorStore.getState().update((p) => {
        Object.assign(p.style, { padding: 0, cornerRadius: 0, shadow: 0, inset: 0, deviceFrame: false, background: { type: "none" } });
    })`);
    return blocks;
}

test("the export shows at each output time the source frame the timeline maps there, and lasts the transport's total", async () => {
    const window = await editorWindow();
    try {
        const blocks = await openBlocks(window, "blocks");
        // On the timeline: split at 3 s and 5 s, cut the middle part, and play the last at 2×.
        for (const at of [3000, 5000]) {
            await setPlayhead(window, at);
            await window.page.keyboard.press("s");
        }
        await window.page.locator("[data-part='1']").click();
        await window.page.getByRole("button", { name: "Cut part" }).click();
        await window.page.locator("[data-part='1']").click();
        await window.page.getByRole("button", { name: "2×", exact: true }).click();
        await waitFor(async () => (await saveState(window)) === "Saved", "the edits saved");
        const durationMs = blocks.durationMs;
        assert.deepEqual(JSON.parse(fs.readFileSync(editorJson(blocks), "utf8")).segments,
            [{ startMs: 0, endMs: 3000, speed: 1 }, { startMs: 5000, endMs: durationMs, speed: 2 }]);
        const totalMs = await inStore(window, `const s = stores.editorStore.getState().project.segments;
            return s.reduce((sum, part) => sum + (part.endMs - part.startMs) / part.speed, 0);`);

        await keepExportEnds(window);
        await invokeAs(pellix, "main", "export_recording", {
            id: blocks.id, settings: { format: "mp4", resolution: "source", fps: 30, quality: "high", burnInCaptions: null, captionFiles: false },
        });
        const outcome = await waitFor(() => window.page.evaluate(() => window.__exports[0]), "the export", 120000);
        assert.equal(outcome.type, "exportFinished", JSON.stringify(outcome));

        const { stdout } = await run("ffprobe", ["-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", outcome.path]);
        const lengthMs = Number(stdout) * 1000;
        assert.ok(Math.abs(lengthMs - totalMs) <= 1000 / 30 + 1, `exported ${lengthMs} ms for ${totalMs} ms`);

        // Output time → source time: the first part as it is, the second from 5 s at twice the speed.
        const firstEnd = 3000;
        const sourceAt = (t) => (t < firstEnd ? t : 5000 + (t - firstEnd) * 2);
        const times = [0, 1500, firstEnd - 40, firstEnd, firstEnd + (totalMs - firstEnd) / 2, totalMs - 60];
        for (const t of times) {
            const shown = await exportedFrame(outcome.path, t / 1000);
            const expected = Math.floor((sourceAt(t) * 30) / 1000);
            const tolerance = t < firstEnd ? 1 : 2;
            assert.ok(Math.abs(shown - expected) <= tolerance, `at ${t} ms the export shows frame ${shown}, the timeline maps ${expected}`);
        }
        window.expectErrors();
    } finally {
        await window.close();
    }
});

// The frame index the preview canvas shows, its picture read as the blocks movie's grey bytes.
async function canvasFrame(window) {
    const picture = await previewPicture(window);
    const grey = new Uint8Array(picture.width * picture.height);
    for (let y = 0; y < picture.height; y++)
        for (let x = 0; x < picture.width; x++) {
            const [r, g, b] = picture.pixel(x, y);
            grey[y * picture.width + x] = Math.round(0.299 * r + 0.587 * g + 0.114 * b);
        }
    return { index: frameIndexOf(grey, picture.width, picture.height), width: picture.width, height: picture.height };
}

test("the preview canvas draws the screen video's frame at the playhead while paused, and the playing video's frames", async () => {
    const window = await editorWindow();
    try {
        // The canvas is the movie's frame, at its size.
        await openBlocks(window, "canvas");
        // The video is laid out (so that it decodes) but out of sight: a pixel, fully transparent.
        const seen = await window.page.locator("[data-screen-video]").evaluate((v) => ({ ...v.getBoundingClientRect().toJSON(), opacity: getComputedStyle(v).opacity }));
        assert.ok(seen.width <= 1 && seen.height <= 1 && seen.opacity === "0", `the screen video: ${JSON.stringify(seen)}`);
        for (const ms of [1000, 4500, 2200]) {
            await setPlayhead(window, ms);
            const expected = Math.floor((ms * 30) / 1000);
            const shown = await waitFor(async () => {
                const frame = await canvasFrame(window);
                return Math.abs(frame.index - expected) <= 1 ? frame : null;
            }, `the canvas at ${ms} ms`, 30000);
            assert.deepEqual([shown.width, shown.height], [320, 180]);
        }
        await window.page.screenshot({ path: path.join(shotFolder("chromium-editor"), "editor-canvas.png") });

        // Playing, from a click on the canvas as a user starts it: the canvas follows the video's
        // frames as the playhead moves on; a second click pauses.
        const before = (await canvasFrame(window)).index;
        await window.page.locator("[data-preview-canvas]").click();
        assert.equal(await inStore(window, "return stores.editorStore.getState().playing"), true);
        await waitFor(async () => (await canvasFrame(window)).index >= before + 20, "the canvas to show later frames", 30000);
        await window.page.locator("[data-preview-canvas]").click();
        await waitFor(() => inStore(window, "return !stores.editorStore.getState().playing"), "paused");
        const pausedAt = await inStore(window, "return stores.editorStore.getState().currentMs");
        const settled = await waitFor(async () => {
            const frame = await canvasFrame(window);
            return Math.abs(frame.index - (pausedAt * 30) / 1000) <= 2 ? frame : null;
        }, "the paused canvas at the playhead", 30000);
        assert.ok(settled.index >= before + 20, `paused at frame ${settled.index}`);
        window.expectErrors();
    } finally {
        await window.close();
    }
});
