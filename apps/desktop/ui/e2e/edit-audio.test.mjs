// The inspector's Edit and Audio tabs in Chromium against the real `pellix` on a test seat, over
// bundles imported from movies ffmpeg makes: one with a silent system track and a microphone
// track of words espeak-ng says at known times ("one two three" at 1 s, "um" at 4 s, "four five"
// at 8 s), given a transcript of those times and a burst of typing in its keys log; and one with
// a system track only. The automatic edits' toasts against the kept parts saved, the export of
// the edits (its length, every word heard where it now is), the cuts by text, a blur area in the
// canvas and the export, the levels and switches in editor.json, and music chosen through the
// real file dialog, lowered under speech in the export. Pictures of both tabs go to
// build/ui-e2e/edit-audio/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { inStore, openEditor, recordToasts, saveState } from "./harness/editor.mjs";
import { answerFileDialog } from "./harness/fileDialog.mjs";
import { localVariance } from "./harness/frameMeasures.mjs";
import { wordsMovie } from "./harness/movies.mjs";
import { invokeAs, keepEvents, launchBrowser, openWindow, readySettings, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";
import { decodePng } from "./harness/png.mjs";
import { exportedFrame } from "./harness/previewPage.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const seconds = 12;
let pellix, browser, scratch, spoken, systemOnly, words, theme;

before(async () => {
    scratch = fs.mkdtempSync(path.join(process.env.TMPDIR ?? "/tmp", "pellix-edit-audio-"));
    const said = await wordsMovie(path.join(scratch, "Spoken.mp4"), [[1, "one two three"], [4, "um"], [8, "four five"]], seconds);
    words = said.words;
    const quiet = await wordsMovie(path.join(scratch, "System.mp4"), null, 4);
    theme = path.join(scratch, "Theme.m4a");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds + 2}`,
        "-ac", "2", "-c:a", "aac", theme]);
    pellix = await startPellix({ prepare: ({ root, home }) => writeSettings(root, readySettings(home)) });
    browser = await launchBrowser();
    spoken = await invokeAs(pellix, "main", "import_video", { path: said.file });
    systemOnly = await invokeAs(pellix, "main", "import_video", { path: quiet.file });
    fs.writeFileSync(path.join(spoken.bundlePath, "transcript.json"), JSON.stringify({
        locale: "en-US", createdAt: "2026-01-01T00:00:00Z",
        segments: [
            { speaker: "you", startMs: words[0].startMs, endMs: words[2].endMs, text: "one two three", words: words.slice(0, 3) },
            { speaker: "you", startMs: words[3].startMs, endMs: words[3].endMs, text: "um", words: words.slice(3, 4) },
            { speaker: "you", startMs: words[4].startMs, endMs: words[5].endMs, text: "four five", words: words.slice(4) },
        ],
    }));
    // Typing from 5 s, a press every 150 ms for 2.4 s, saved with Ctrl+S: the shortcut is what
    // makes the recording count as one with keys.
    const presses = Array.from({ length: 17 }, (_, i) => JSON.stringify({ t: 5000 + i * 150, k: i === 16 ? "Ctrl+S" : "" }));
    fs.writeFileSync(path.join(spoken.bundlePath, "keys.jsonl"), `${presses.join("\n")}\n`);
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
    if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

const savedDocument = (recording) => JSON.parse(fs.readFileSync(path.join(recording.bundlePath, "editor.json"), "utf8"));
const savedParts = (recording) => savedDocument(recording).segments.map((part) => [part.startMs, part.endMs]);
const settled = (window) => waitFor(async () => (await saveState(window)) === "Saved", "the document saved", 30000);

// The timeline arithmetic of the kept parts, as the editor does it.
const speedOf = (part) => (part.speed > 0 ? part.speed : 1);
const outputDuration = (parts) => parts.reduce((total, part) => total + (part.endMs - part.startMs) / speedOf(part), 0);
function outputTimeAt(parts, t) {
    let total = 0;
    for (const part of parts) {
        if (t < part.startMs) return total;
        if (t < part.endMs) return total + (t - part.startMs) / speedOf(part);
        total += (part.endMs - part.startMs) / speedOf(part);
    }
    return total;
}
const shortSeconds = (ms) => `${Math.round(ms / 100) / 10} s`;
const editedMessage = (before, after) => (before - after < 500 ? "Nothing to change." : `${shortSeconds(before - after)} shorter: ${shortSeconds(after)} now.`);

async function editorWindow(options = {}) {
    const window = await openWindow(browser, pellix, { ...options, beforeLoad: recordToasts });
    await window.page.waitForSelector("aside nav button");
    return window;
}

const toastsShown = (window) => window.page.evaluate(() => window.__toasts);
const toastAfter = (window, count, what) => waitFor(async () => (await toastsShown(window))[count], what, 60000);
const inspector = (window) => window.page.locator("[data-inspector]");
const showTab = (window, name) => inspector(window).getByRole("tab", { name, exact: true }).click();
const button = (window, name) => inspector(window).getByRole("button", { name, exact: true });
const row = (window, field) => inspector(window).locator(`[data-field="${field}"]`).first();

// The document back to the whole recording, without masks, zooms or music, with the frame the
// size of the picture so that a place in the picture is the same place in the canvas.
async function fresh(window, recording) {
    await openEditor(window, recording);
    await inStore(window, `stores.editorStore.getState().update((p) => {
        p.segments = [{ startMs: 0, endMs: value, speed: 1 }];
        p.masks = []; p.zoom.regions = []; p.audio.music = null;
        Object.assign(p.style, { aspect: "auto", padding: 0, shadow: 0, cornerRadius: 0, inset: 0, deviceFrame: false, crop: { x: 0, y: 0, w: 1, h: 1 } });
    });`, recording.durationMs);
    await settled(window);
}

// The saved document exported at 720p; answers the file.
async function exported(window, recording) {
    await settled(window);
    await keepEvents(window.page, "pellix-event", "__events");
    await invokeAs(pellix, "main", "export_recording", { id: recording.id,
        settings: { format: "mp4", resolution: "p720", fps: 30, quality: "high", burnInCaptions: null, captionFiles: false } });
    const done = await waitFor(() => window.page.evaluate((id) => window.__events.find((e) => e.id === id
        && (e.type === "exportFinished" || e.type === "exportFailed")), recording.id), "the export", 170000);
    assert.equal(done.type, "exportFinished", JSON.stringify(done));
    return done.path;
}

async function mediaSeconds(file, stream) {
    const { stdout } = await run("ffprobe", ["-v", "error", "-select_streams", stream, "-show_entries", "stream=duration", "-of", "csv=p=0", file]);
    return Number(stdout.trim());
}

// The level in dBFS of the movie's sound from `from` to `to` seconds, through `filter`.
async function levelDb(file, from, to, filter = "anull") {
    const { stdout } = await run("ffmpeg", ["-v", "error", "-i", file, "-map", "0:a:0", "-af", `atrim=${from}:${to},${filter}`,
        "-ac", "1", "-ar", "48000", "-f", "f32le", "-"], { encoding: "buffer", maxBuffer: 64 << 20 });
    const samples = new Float32Array(stdout.buffer.slice(stdout.byteOffset, stdout.byteOffset + stdout.length));
    const power = samples.reduce((sum, v) => sum + v * v, 0) / Math.max(1, samples.length);
    return 10 * Math.log10(power + 1e-20);
}

test("Speed up typing and Remove silences report what editor.json then holds; the export lasts the timeline and every word is heard", async () => {
    const window = await editorWindow();
    try {
        await fresh(window, spoken);
        await showTab(window, "Edit");
        assert.deepEqual(await row(window, "edit.typingSpeed").locator("[data-value]").innerText(), "4.0×");
        assert.deepEqual(await row(window, "edit.silenceMs").locator("[data-value]").innerText(), "1.5 s");
        const typing = button(window, "Speed up typing");
        const silences = inspector(window).locator("button", { hasText: /^(Remove silences|Listening…)$/ });

        let count = (await toastsShown(window)).length;
        const whole = outputDuration(savedDocument(spoken).segments);
        await typing.click();
        const typed = await toastAfter(window, count, "the typing toast");
        await settled(window);
        const sped = savedDocument(spoken).segments;
        assert.ok(sped.some((part) => part.speed === 4), JSON.stringify(sped));
        assert.equal(typed, editedMessage(whole, outputDuration(sped)));

        // The silence removal, held by the test until it has seen the button wait.
        await inStore(window, "stores.editorStore.getState().update((p) => { p.segments = [{ startMs: 0, endMs: value, speed: 1 }]; })", spoken.durationMs);
        await settled(window);
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        await window.page.route("**/ipc/remove_silences", async (route) => {
            const response = await route.fetch({ timeout: 120000 });
            await held;
            await route.fulfill({ response });
        });
        count = (await toastsShown(window)).length;
        await silences.click();
        await waitFor(async () => (await silences.innerText()) === "Listening…", "Listening…");
        assert.equal(await silences.isDisabled(), true);
        assert.equal(await typing.isDisabled(), true);
        release();
        const removed = await toastAfter(window, count, "the silences toast");
        await window.page.unroute("**/ipc/remove_silences");
        await settled(window);
        assert.equal(await silences.innerText(), "Remove silences");
        assert.equal(await silences.isEnabled(), true);
        const kept = savedDocument(spoken).segments;
        assert.ok(kept.length >= 2, JSON.stringify(kept));
        assert.equal(removed, editedMessage(spoken.durationMs, outputDuration(kept)));

        const movie = await exported(window, spoken);
        const total = outputDuration(kept) / 1000;
        const lasted = await mediaSeconds(movie, "v:0");
        assert.ok(Math.abs(lasted - total) <= 0.1, `the export lasts ${lasted} s, the timeline ${total} s`);
        for (const word of words) {
            const [from, to] = [outputTimeAt(kept, word.startMs) / 1000, outputTimeAt(kept, word.endMs) / 1000];
            assert.ok(to - from > 0.1, `"${word.text}" is kept: ${JSON.stringify(kept)}`);
            const level = await levelDb(movie, from, to);
            console.log(`# "${word.text}" at ${from.toFixed(2)}–${to.toFixed(2)} s of the export: ${level.toFixed(1)} dBFS`);
            assert.ok(level > -30, `"${word.text}" heard at ${level.toFixed(1)} dBFS`);
        }
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("a recording with only its system audio: Remove silences disabled with its note, and only the system level", async () => {
    const window = await editorWindow();
    try {
        await openEditor(window, systemOnly);
        await showTab(window, "Edit");
        assert.equal(await button(window, "Remove silences").isDisabled(), true);
        assert.equal(await inspector(window).getByText("Needs a recording with your microphone.", { exact: true }).count(), 1);
        assert.equal(await button(window, "Speed up typing").isDisabled(), true);
        assert.equal(await inspector(window).getByText("Needs a recording made with Input Monitoring allowed.", { exact: true }).count(), 1);
        assert.equal(await inspector(window).getByText("Transcribe this recording from its page to edit by text.", { exact: true }).count(), 1);
        await showTab(window, "Audio");
        assert.deepEqual(await inspector(window).locator("input[type=range]").evaluateAll((inputs) => inputs.map((input) => input.getAttribute("aria-label"))),
            ["App & system audio"]);
        assert.deepEqual(await inspector(window).getByRole("switch").evaluateAll((switches) => switches.map((each) => each.getAttribute("aria-label"))),
            ["Normalize loudness", "Reduce background noise"]);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("words 3 to 5 by click and shift-click are cut and struck through; the export is shorter by their span; the “um” is removed", async () => {
    const window = await editorWindow();
    try {
        await fresh(window, spoken);
        await showTab(window, "Edit");
        const buttons = inspector(window).locator("[data-word]");
        await waitFor(async () => (await buttons.count()) === words.length, "the word buttons");
        assert.deepEqual(await buttons.allInnerTexts(), words.map((word) => word.text));
        assert.deepEqual(await inspector(window).locator("[data-word][data-filler]").allInnerTexts(), ["um"]);

        let count = (await toastsShown(window)).length;
        await button(window, "Remove “um”s (1)").click();
        assert.equal(await toastAfter(window, count, "the filler toast"), "Removed 1 filler word.");
        await settled(window);
        assert.deepEqual(savedParts(spoken), [[0, words[3].startMs - 40], [words[3].endMs + 40, spoken.durationMs]]);
        assert.equal(await inspector(window).locator("[data-word][data-filler]").count(), 0);
        assert.equal(await button(window, "Remove “um”s").isDisabled(), true);

        await inStore(window, "stores.editorStore.getState().update((p) => { p.segments = [{ startMs: 0, endMs: value, speed: 1 }]; })", spoken.durationMs);
        await settled(window);
        // A word is a button: Enter on it moves the playhead as a click does.
        await buttons.nth(0).focus();
        await window.page.keyboard.press("Enter");
        await waitFor(() => inStore(window, "return Math.abs(stores.editorStore.getState().currentMs - value) < 40;", words[0].startMs), "the playhead at the first word");
        await buttons.nth(2).click();
        await buttons.nth(4).click({ modifiers: ["Shift"] });
        assert.deepEqual(await inspector(window).locator("[data-word][aria-pressed=true]").allInnerTexts(), ["three", "um", "four"]);
        count = (await toastsShown(window)).length;
        await button(window, "Cut selection").click();
        assert.equal(await toastAfter(window, count, "the cut toast"), "Cut 3 words.");
        await settled(window);
        assert.deepEqual(savedParts(spoken), [[0, words[2].startMs], [words[4].endMs, spoken.durationMs]]);
        assert.deepEqual(await inspector(window).locator("[data-word][data-cut]").allInnerTexts(), ["three", "um", "four"]);
        assert.equal(await inspector(window).locator("[data-word][data-cut]").first().evaluate((node) => getComputedStyle(node).textDecorationLine), "line-through");
        assert.equal(await inspector(window).locator("[data-word][aria-pressed=true]").count(), 0);
        assert.equal(await button(window, "Cut selection").isDisabled(), true);
        assert.equal(await button(window, "Remove “um”s").isDisabled(), true, "the cut filler word is not counted");
        await inspector(window).locator("[data-transcript-words]").scrollIntoViewIfNeeded();
        await window.page.screenshot({ path: path.join(shotFolder("edit-audio"), "edit-transcript.png") });

        const movie = await exported(window, spoken);
        const span = (words[4].endMs - words[2].startMs) / 1000;
        const lasted = await mediaSeconds(movie, "v:0");
        assert.ok(Math.abs(lasted - (spoken.durationMs / 1000 - span)) <= 0.1, `the export lasts ${lasted} s, the recording ${spoken.durationMs / 1000} s less ${span} s`);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

const canvasPicture = async (window) => decodePng(Buffer.from((await window.page.evaluate(
    () => document.querySelector("[data-preview-canvas]").toDataURL("image/png"))).split(",")[1], "base64"));

// The detail left in the middle of `rect` (fractions of the picture), its edges kept out.
function detailIn(picture, rect) {
    const [x, y, w, h] = [rect.x + rect.w * 0.15, rect.y + rect.h * 0.15, rect.w * 0.7, rect.h * 0.7];
    return localVariance(picture, x * picture.width, y * picture.height, w * picture.width, h * picture.height);
}

test("Blur an area at 2 s: its row, dragged, Start here and End here; blurred in the canvas and the export only within its time; removed, its editor closes", async () => {
    const window = await editorWindow({ width: 1280, height: 860 });
    try {
        await fresh(window, spoken);
        await showTab(window, "Edit");
        await inStore(window, "stores.editorStore.getState().setCurrent(2000)");
        await button(window, "Blur an area").click();
        const rowButton = inspector(window).locator("[data-mask='0'] button[aria-expanded]");
        assert.equal(await rowButton.innerText(), "Blur · 2.0 s–5.0 s");
        assert.equal(await rowButton.getAttribute("aria-expanded"), "true");
        const editor = inspector(window).locator("[data-mask-editor]");
        await editor.waitFor();
        assert.equal(await editor.getByRole("button", { name: "Show the whole recording" }).count(), 0);

        // The rectangle moved by its inside, a tenth of the picture right and down.
        const crop = editor.locator("[data-crop-editor]");
        await crop.scrollIntoViewIfNeeded();
        const box = await crop.boundingBox();
        const inside = await editor.locator("[data-crop-grip=move]").boundingBox();
        await window.page.mouse.move(inside.x + inside.width / 2, inside.y + inside.height / 2);
        await window.page.mouse.down();
        await window.page.mouse.move(inside.x + inside.width / 2 + box.width * 0.1, inside.y + inside.height / 2 + box.height * 0.1, { steps: 5 });
        await window.page.mouse.up();
        await waitFor(() => Math.abs(savedDocument(spoken).masks[0]?.rect.x - 0.45) < 0.02 && Math.abs(savedDocument(spoken).masks[0]?.rect.y - 0.45) < 0.02,
            "the rectangle moved", 30000);

        await inStore(window, "stores.editorStore.getState().setCurrent(1500)");
        await waitFor(async () => (await editor.getByRole("button", { name: "End here" }).isDisabled()), "End here disabled before the start");
        await editor.getByRole("button", { name: "Start here" }).click();
        await inStore(window, "stores.editorStore.getState().setCurrent(6000)");
        await waitFor(async () => (await editor.getByRole("button", { name: "Start here" }).isDisabled()), "Start here disabled after the end");
        await editor.getByRole("button", { name: "End here" }).click();
        await settled(window);
        const mask = savedDocument(spoken).masks[0];
        assert.deepEqual([mask.kind, mask.startMs, mask.endMs], ["blur", 1500, 6000]);
        assert.equal(await rowButton.innerText(), "Blur · 1.5 s–6.0 s");
        await window.page.screenshot({ path: path.join(shotFolder("edit-audio"), "edit-tab.png") });

        // The canvas inside the mask's time and after it; the still picture is the same at both.
        // The canvas draws a new time a moment after the video has moved there, so its detail is
        // read once the video is there and three readings 0.4 s apart agree.
        const detailAt = async (ms, rect) => {
            await inStore(window, "stores.editorStore.getState().setCurrent(value)", ms);
            await waitFor(() => window.page.evaluate((at) => {
                const video = document.querySelector("[data-screen-video]");
                return video !== null && !video.seeking && Math.abs(video.currentTime * 1000 - at) < 40;
            }, ms), `the video at ${ms} ms`, 30000);
            const readings = [];
            await waitFor(async () => {
                const picture = await canvasPicture(window);
                if (picture.width > 16) readings.push(detailIn(picture, rect));
                const last = readings.slice(-3);
                if (last.length === 3 && last.every((value) => Math.abs(value - last[0]) <= 0.02 * Math.max(1, last[0]))) return true;
                await sleep(400);
                return false;
            }, `the canvas at ${ms} ms`, 30000);
            return readings.at(-1);
        };
        // A loupe on the mask's middle from 2.5 s to 8 s: within the mask's time it magnifies the
        // blurred picture, after it the squares.
        const middle = { x: mask.rect.x + mask.rect.w / 2, y: mask.rect.y + mask.rect.h / 2 };
        await inStore(window, `stores.editorStore.getState().update((p) => {
            p.zoom.regions = [{ startMs: 2500, endMs: 8000, scale: 2, focus: { type: "point", x: value.x, y: value.y }, loupe: true }]; });`, middle);
        await settled(window);
        const lens = { x: middle.x - 0.05, y: middle.y - 0.08, w: 0.1, h: 0.16 };
        const [outside, within, loupeOutside, loupeWithin] = [
            await detailAt(9000, mask.rect), await detailAt(2000, mask.rect), await detailAt(7000, lens), await detailAt(3500, lens)];
        console.log(`# canvas: detail ${within.toFixed(1)} in the mask's time, ${outside.toFixed(1)} after it;`
            + ` in the loupe ${loupeWithin.toFixed(1)} and ${loupeOutside.toFixed(1)}`);
        assert.ok(outside > 1000 && loupeOutside > 1000, `the squares have detail: ${outside}, ${loupeOutside} in the loupe`);
        assert.ok(within <= 0.1 * outside, `blurred by ${(100 * (1 - within / outside)).toFixed(1)} %`);
        assert.ok(loupeWithin <= 0.1 * loupeOutside, `blurred in the loupe by ${(100 * (1 - loupeWithin / loupeOutside)).toFixed(1)} %`);

        const movie = await exported(window, spoken);
        const { stdout: size } = await run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", movie]);
        const [width, height] = size.trim().split(",").map(Number);
        const frame = (ms) => exportedFrame(movie, ms, width, height);
        const [exportWithin, exportOutside] = [detailIn(frame(2000), mask.rect), detailIn(frame(9000), mask.rect)];
        const [exportLoupeWithin, exportLoupeOutside] = [detailIn(frame(3500), lens), detailIn(frame(7000), lens)];
        console.log(`# export: detail ${exportWithin.toFixed(1)} in the mask's time, ${exportOutside.toFixed(1)} after it;`
            + ` in the loupe ${exportLoupeWithin.toFixed(1)} and ${exportLoupeOutside.toFixed(1)}`);
        assert.ok(exportOutside > 1000 && exportLoupeOutside > 1000, `the exported squares have detail: ${exportOutside}, ${exportLoupeOutside} in the loupe`);
        assert.ok(exportWithin <= 0.1 * exportOutside, `the export blurred by ${(100 * (1 - exportWithin / exportOutside)).toFixed(1)} %`);
        assert.ok(exportLoupeWithin <= 0.1 * exportLoupeOutside,
            `the export blurred in the loupe by ${(100 * (1 - exportLoupeWithin / exportLoupeOutside)).toFixed(1)} %`);

        await inspector(window).locator("[data-mask='0']").getByRole("button", { name: "Remove" }).click();
        assert.equal(await editor.count(), 0);
        await settled(window);
        assert.deepEqual(savedDocument(spoken).masks, []);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("the microphone at 0 is Muted; the switches land in editor.json; music from the real dialog is lowered under speech in the export, and removed", async () => {
    const window = await editorWindow({ width: 1280, height: 860 });
    try {
        await fresh(window, spoken);
        await showTab(window, "Audio");
        assert.deepEqual(await inspector(window).locator("input[type=range]").evaluateAll((inputs) => inputs.map((input) => input.getAttribute("aria-label"))),
            ["App & system audio", "Microphone"]);
        await row(window, "audio.micVolume").locator("input[type=range]").focus();
        await window.page.keyboard.press("Home");
        assert.equal(await row(window, "audio.micVolume").locator("[data-value]").innerText(), "Muted");
        await waitFor(() => savedDocument(spoken).audio.micVolume === 0, "micVolume 0");
        // The preview's own microphone track (the second) falls silent; the system track's does not.
        await waitFor(() => window.page.evaluate(() => {
            const [system, microphone] = ["0", "1"].map((track) => document.querySelector(`[data-audio-track="${track}"]`));
            return system?.muted === false && microphone?.muted === true;
        }), "the preview's microphone track muted", 30000);
        await row(window, "audio.systemVolume").locator("input[type=range]").focus();
        await window.page.keyboard.press("ArrowLeft");
        await waitFor(() => savedDocument(spoken).audio.systemVolume === 0.95, "systemVolume 0.95");
        assert.equal(await row(window, "audio.systemVolume").locator("[data-value]").innerText(), "95%");

        // Each switch on and off again, editor.json following.
        for (const name of ["normalize", "reduceNoise", "voiceMode", "echoCancellation"]) {
            const control = row(window, `audio.${name}`).getByRole("switch");
            for (let round = 0; round < 2; round++) {
                const was = (await control.getAttribute("aria-checked")) === "true";
                await control.click();
                await waitFor(() => savedDocument(spoken).audio[name] === !was, `audio.${name} ${!was}`);
                assert.equal(await control.getAttribute("aria-checked"), String(!was));
            }
        }

        const add = button(window, "Add music…");
        await add.click();
        await waitFor(() => add.isDisabled(), "Add music… waiting for the dialog");
        await answerFileDialog("Choose music", theme);
        await inspector(window).locator("[data-music-name]").waitFor({ timeout: 60000 });
        assert.equal(await inspector(window).locator("[data-music-name]").innerText(), "Theme");
        assert.equal(await row(window, "audio.music.volume").locator("[data-value]").innerText(), "50%");
        assert.equal(await row(window, "audio.music.duck").getByRole("switch").getAttribute("aria-checked"), "true");
        assert.equal(await button(window, "Change music…").isEnabled(), true);
        await settled(window);
        const music = savedDocument(spoken).audio.music;
        assert.deepEqual([music.name, music.volume, music.duck, path.dirname(music.path)], ["Theme", 0.5, true, spoken.bundlePath]);
        await window.page.screenshot({ path: path.join(shotFolder("edit-audio"), "audio-tab.png") });

        // The microphone is muted, so the sound at 440 Hz is the music's alone; without the
        // loudness evened out, the lowering is the music's own.
        const normalize = row(window, "audio.normalize").getByRole("switch");
        if ((await normalize.getAttribute("aria-checked")) === "true") await normalize.click();
        await waitFor(() => savedDocument(spoken).audio.normalize === false, "normalize off");
        const movie = await exported(window, spoken);
        const tone = "bandpass=f=440:width_type=h:w=40";
        const [speaking, quiet] = [await levelDb(movie, 1.3, 2.2, tone), await levelDb(movie, 5.5, 7.0, tone)];
        console.log(`# 440 Hz: ${speaking.toFixed(1)} dBFS under the words, ${quiet.toFixed(1)} dBFS between them`);
        assert.ok(quiet > -40, `the music is there: ${quiet.toFixed(1)} dBFS`);
        assert.ok(quiet - speaking >= 6, `lowered by ${(quiet - speaking).toFixed(1)} dB under speech`);

        await inspector(window).getByRole("button", { name: "Remove music" }).click();
        await add.waitFor();
        await settled(window);
        assert.equal(savedDocument(spoken).audio.music, null);
        window.expectErrors();
    } finally {
        await window.close();
    }
});
