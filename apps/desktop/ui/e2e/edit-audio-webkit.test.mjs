// The Edit and Audio tabs in the shell's own WebKitGTK main window, on an X server of the test's
// own: "Remove silences" pressed by xdotool on a movie whose microphone track holds words with
// silence between them, its toast and document read through /test/eval and editor.json; and the
// music copied into the bundle, played through the window's asset: address into the test seat's
// audio server, where parec hears its 440 Hz.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { focusWindow, geometryOf, windowOfRole } from "./harness/display.mjs";
import { openEditorInView } from "./harness/editor.mjs";
import { wordsMovie } from "./harness/movies.mjs";
import { evaluateIn, invokeAs, waitFor } from "./harness/pellix.mjs";
import { startInRealWindows } from "./harness/realWindows.mjs";
import { heardDuring, tonePower } from "./harness/seatSound.mjs";

const run = promisify(execFile);

let screen, pellix, recording;

before(async () => {
    ({ screen, pellix } = await startInRealWindows());
    const folder = fs.mkdtempSync(path.join(pellix.root, "movies-"));
    const { file } = await wordsMovie(path.join(folder, "Spoken.mp4"), [[1, "one two three"], [8, "four five"]], 12);
    recording = await invokeAs(pellix, "main", "import_video", { path: file });
    // The music as "Add music…" leaves it: copied into the bundle.
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=8", "-ac", "2", "-c:a", "aac",
        path.join(recording.bundlePath, "music.m4a")]);
});

after(async () => {
    await pellix?.stop();
    await screen?.stop();
});

const inView = (script, what, bound = 30000) => waitFor(() => evaluateIn(pellix, "main", script).catch(() => null), what, bound);
const consoleFaults = () => pellix.log().split("\n").filter((line) => line.includes("page console"));
const savedDocument = () => {
    const file = path.join(recording.bundlePath, "editor.json");
    return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, "utf8")) : null;
};

// xdotool's click in the middle of the first element `selector` matches, in the window's own
// coordinates read from the page.
async function click(id, selector) {
    const box = await inView(`const e = document.querySelector(${JSON.stringify(selector)});
        if (!e || e.disabled) return null; e.scrollIntoView({ block: "center" }); const r = e.getBoundingClientRect();
        return r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;`, selector);
    const window = await geometryOf(screen, id);
    await screen.x("xdotool", ["mousemove", "--sync", String(Math.round(window.x + box.x)), String(Math.round(window.y + box.y)), "click", "1"]);
}

test("Remove silences pressed in the real window: its toast, and the kept parts in editor.json", async () => {
    await openEditorInView(pellix, recording);
    const id = await windowOfRole(screen, "main");
    await focusWindow(screen, id);
    // Every toast's text as it shows, however short its stay.
    await evaluateIn(pellix, "main", `window.__toasts = [];
        new MutationObserver((changes) => { for (const change of changes) for (const node of change.addedNodes)
            if (node instanceof Element && node.getAttribute("role") === "status") window.__toasts.push(node.textContent); })
            .observe(document.body, { childList: true, subtree: true });
        return true;`);
    await click(id, "#inspector-tab-edit");
    await inView("return document.querySelector('[data-edit-tab]') !== null || null;", "the edit tab");
    await click(id, "[data-auto-edit=silences]");
    const toast = await inView("return window.__toasts.find((text) => / shorter: .* now\\.$|^Nothing to change\\.$/.test(text)) ?? null;", "the toast", 60000);
    await waitFor(() => (savedDocument()?.segments.length ?? 0) >= 2, "the kept parts saved", 30000);
    const parts = savedDocument().segments;
    const kept = parts.reduce((total, part) => total + (part.endMs - part.startMs) / part.speed, 0);
    assert.equal(toast, `${Math.round((recording.durationMs - kept) / 100) / 10} s shorter: ${Math.round(kept / 100) / 10} s now.`);
    assert.deepEqual(await evaluateIn(pellix, "main", "return window.__pellixEditor.editorStore.getState().project.segments;"), parts);
    assert.deepEqual(consoleFaults(), []);
});

test("the bundle's music plays through the window's asset: address", async () => {
    const music = path.join(recording.bundlePath, "music.m4a");
    await evaluateIn(pellix, "main", `window.__pellixEditor.editorStore.getState().update((p) => {
        p.audio.music = { path: ${JSON.stringify(music)}, name: "Theme", volume: 0.5, duck: true }; }); return true;`);
    await click(await windowOfRole(screen, "main"), "#inspector-tab-audio");
    await inView("return document.querySelector('[data-music-name]')?.textContent === 'Theme' || null;", "the music's row");
    // The address the tab's music has, as the page makes it.
    const address = await evaluateIn(pellix, "main", `const audio = new Audio("asset://localhost" + ${JSON.stringify(music)}.split("/").map(encodeURIComponent).join("/"));
        window.__music = audio; return audio.src;`);
    assert.match(address, /^asset:\/\/localhost\/.*\/music\.m4a$/);
    const samples = await heardDuring(async () => {
        await evaluateIn(pellix, "main", "window.__music.play(); return true;");
        await inView("return window.__music.currentTime >= 2 || null;", "2 s of music played", 60000);
        await evaluateIn(pellix, "main", "window.__music.pause(); return true;");
    });
    const power = Object.fromEntries([440, 660, 880].map((frequency) => [frequency, tonePower(samples, frequency)]));
    assert.ok(power[440] > 100 * Math.max(power[660], power[880], 1e-9), `440 Hz heard: ${JSON.stringify(power)} over ${samples.length / 16000} s`);
    await waitFor(() => savedDocument()?.audio.music?.name === "Theme", "the music saved");
    assert.deepEqual(consoleFaults(), []);
});
