// The library page in the shell's own WebKitGTK window, on an X server of the test's own: an
// imported movie's card shows its thumbnail in the window's pixels, files dropped on the window
// through the endpoint's /test/drop reach the real view as the shell's drops do, and a recording
// page plays both audio tracks of its movie into the test seat's audio server, where parec hears
// them.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { windowOfRole, windowShot } from "./harness/display.mjs";
import { silentMovie, twoToneMovie } from "./harness/movies.mjs";
import { heardDuring, tonePower } from "./harness/seatSound.mjs";
import { decodePng } from "./harness/png.mjs";
import { evaluateIn, invokeAs, shotFolder, waitFor } from "./harness/pellix.mjs";
import { startInRealWindows } from "./harness/realWindows.mjs";

let screen;
let pellix;

before(async () => {
    ({ screen, pellix } = await startInRealWindows());
    await waitFor(() => evaluateIn(pellix, "main", "return document.querySelector('aside nav button') !== null;").catch(() => false),
        "the interface in the main window", 30000);
});

after(async () => {
    await pellix?.stop();
    await screen?.stop();
});

const inView = (script, what, bound = 30000) => waitFor(() => evaluateIn(pellix, "main", script).catch(() => null), what, bound);

test("the real library page shows an imported movie's card with its thumbnail", async () => {
    const folder = fs.mkdtempSync(path.join(pellix.root, "movies-"));
    await invokeAs(pellix, "main", "import_video", { path: await silentMovie(path.join(folder, "Colour bars.mov")) });
    await evaluateIn(pellix, "main", `[...document.querySelectorAll("aside nav button")].find((b) => b.textContent === "Library").click(); return true;`);
    const picture = await inView(`
        const image = document.querySelector("[data-library-grid] img");
        if (!image || !image.complete || image.naturalWidth === 0) return null;
        const box = image.getBoundingClientRect();
        return { x: box.x, y: box.y, width: box.width, height: box.height,
            subtitle: document.querySelector("[data-page=library] header p").textContent };`, "the card's thumbnail");
    assert.equal(picture.subtitle, "1 recording");
    const id = await windowOfRole(screen, "main");
    const file = path.join(shotFolder("library-webkit"), "grid.png");
    // The window's pixels lag the page by a moment: sampled until the picture shows, a row of
    // points across the thumbnail holding several clearly different colours (the test source's bars).
    let colours = [];
    await waitFor(async () => {
        const shot = decodePng(await windowShot(screen, id, file));
        const y = Math.round(picture.y + picture.height * 0.3);
        colours = [];
        for (let step = 1; step < 8; step++) {
            const pixel = shot.pixel(Math.round(picture.x + (picture.width * step) / 8), y);
            if (!colours.some((seen) => seen.every((value, index) => Math.abs(value - pixel[index]) < 40))) colours.push(pixel);
        }
        return colours.length >= 3;
    }, "the thumbnail in the window's pixels", 30000).catch(() => {});
    assert.ok(colours.length >= 3, `colours across the thumbnail: ${JSON.stringify(colours)} (${file})`);
});

test("files dropped on the real window reach its page: other files alone give the toast", async () => {
    const pdf = path.join(pellix.root, "notes.pdf");
    fs.writeFileSync(pdf, "%PDF-1.4\n");
    const answer = await pellix.request("/test/drop", {
        method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ label: "main", paths: [pdf] }),
    });
    assert.equal(answer.status, 200);
    assert.deepEqual(await answer.json(), [pdf]);
    const toast = await inView(`return document.querySelector("[role=status]")?.textContent ?? null;`, "the toast");
    assert.equal(toast, "Drop an MP4, MOV or M4V video to import it.");

    const missing = await pellix.request("/test/drop", {
        method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ label: "nowhere", paths: [pdf] }),
    });
    assert.equal(missing.status, 404);
    const malformed = await pellix.request("/test/drop", {
        method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ label: "main", paths: [1] }),
    });
    assert.equal(malformed.status, 400);
    const faults = pellix.log().split("\n").filter((line) => line.includes("page console"));
    assert.deepEqual(faults, []);
});

test("a recording page plays both audio tracks: 440 Hz of the system audio and 880 Hz of the microphone are heard", async () => {
    const folder = fs.mkdtempSync(path.join(pellix.root, "tones-"));
    const recording = await invokeAs(pellix, "main", "import_video", { path: await twoToneMovie(path.join(folder, "Two tones.mov"), 8) });
    await evaluateIn(pellix, "main", `window.__pellixEditor.routeStore.getState().openRecording(${JSON.stringify(recording.id)}); return true;`);
    await inView(`const tracks = [...document.querySelectorAll("audio[data-audio-track]")];
        return tracks.length === 2 && tracks.every((track) => track.readyState >= 1) ? true : null;`, "both tracks loaded", 60000);

    // What the seat's audio server plays, from before the start until after the end.
    const samples = await heardDuring(async () => {
        await evaluateIn(pellix, "main", `document.querySelector("[data-recording-player] video").play(); return true;`);
        await inView(`const video = document.querySelector("[data-recording-player] video");
            return video.currentTime >= 3 ? true : null;`, "3 s played", 60000);
        const state = await evaluateIn(pellix, "main", `const video = document.querySelector("[data-recording-player] video");
            const tracks = [...document.querySelectorAll("audio[data-audio-track]")];
            video.pause();
            return { muted: video.muted, video: video.currentTime, tracks: tracks.map((track) => track.currentTime) };`);
        assert.equal(state.muted, true);
    });
    const power = Object.fromEntries([440, 660, 880, 1320].map((frequency) => [frequency, tonePower(samples, frequency)]));
    const quiet = Math.max(power[660], power[1320], 1e-9);
    assert.ok(power[440] > 100 * quiet, `440 Hz heard: ${JSON.stringify(power)} over ${samples.length / 16000} s`);
    assert.ok(power[880] > 100 * quiet, `880 Hz heard: ${JSON.stringify(power)} over ${samples.length / 16000} s`);
    const faults = pellix.log().split("\n").filter((line) => line.includes("page console"));
    assert.deepEqual(faults, []);
});
