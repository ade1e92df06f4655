// The editor in the shell's own WebKitGTK main window, on an X server of the test's own: put on
// an imported movie through /test/eval, Space typed by xdotool plays the screen video through
// the asset scheme (its time advances) and pauses it, the preview canvas draws the frame at the
// playhead, "s" splits and Delete cuts the selected part (read from editor.json), the window's
// picture is not blank, and no console error.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { windowOfRole, windowShot } from "./harness/display.mjs";
import { openEditorInView } from "./harness/editor.mjs";
import { toneMovie } from "./harness/movies.mjs";
import { decodePng } from "./harness/png.mjs";
import { evaluateIn, invokeAs, shotFolder, waitFor } from "./harness/pellix.mjs";
import { startInRealWindows } from "./harness/realWindows.mjs";

let screen;
let pellix;

before(async () => {
    ({ screen, pellix } = await startInRealWindows());
});

after(async () => {
    await pellix?.stop();
    await screen?.stop();
});

const inView = (script) => evaluateIn(pellix, "main", script);
const consoleFaults = () => pellix.log().split("\n").filter((line) => line.includes("page console"));

test("in the real main window Space plays and pauses the screen video, and the keys' edits reach editor.json", async () => {
    const recording = await invokeAs(pellix, "main", "import_video", { path: await toneMovie(path.join(pellix.root, "movie.mp4")) });
    const editorJson = path.join(recording.bundlePath, "editor.json");
    await openEditorInView(pellix, recording);
    const id = await windowOfRole(screen, "main");
    await screen.x("xdotool", ["windowactivate", "--sync", id]).catch(() => {});
    await screen.x("xdotool", ["windowfocus", "--sync", id]);
    const videoTime = () => inView("return document.querySelector('[data-screen-video]').currentTime;");

    await screen.x("xdotool", ["key", "--window", id, "space"]);
    await waitFor(() => inView("return window.__pellixEditor.editorStore.getState().playing;"), "playing");
    const started = await videoTime();
    await waitFor(async () => (await videoTime()) > started + 0.5, "the video's time to advance", 15000);
    await screen.x("xdotool", ["key", "--window", id, "space"]);
    await waitFor(async () => !(await inView("return window.__pellixEditor.editorStore.getState().playing;")), "paused");
    const paused = await videoTime();
    await new Promise((resolve) => setTimeout(resolve, 600));
    assert.ok(Math.abs((await videoTime()) - paused) < 0.05, "the video stays paused");

    // The styled frame drawn over the hidden video: at the playhead once the seek is done, the
    // picture of many colours (the movie's test pattern in its frame on the background).
    await inView("window.__pellixEditor.editorStore.getState().setCurrent(2000); return true;");
    await waitFor(async () => Math.abs((await videoTime()) - 2) < 0.05 && (await inView(
        "return document.querySelector('[data-preview-canvas]').dataset.drawnMs;")) === "2000", "the canvas drawn at 2 s", 30000);
    const colours = await inView(`const canvas = document.querySelector('[data-preview-canvas]');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const seen = new Set();
        for (let i = 0; i < data.length; i += 4 * 97) seen.add((data[i] >> 4) + ',' + (data[i + 1] >> 4) + ',' + (data[i + 2] >> 4));
        return [canvas.width, canvas.height, seen.size];`);
    assert.ok(colours[0] > 16 && colours[1] > 9 && colours[2] > 20, `the canvas ${colours}`);

    await inView("window.__pellixEditor.editorStore.getState().setCurrent(3000); return true;");
    await screen.x("xdotool", ["key", "--window", id, "s"]);
    await waitFor(() => fs.existsSync(editorJson) && JSON.parse(fs.readFileSync(editorJson, "utf8")).segments.length === 2, "two parts saved", 15000);
    await inView("window.__pellixEditor.editorStore.getState().select({ kind: 'segment', index: 1 }); return true;");
    await screen.x("xdotool", ["key", "--window", id, "Delete"]);
    await waitFor(() => JSON.parse(fs.readFileSync(editorJson, "utf8")).segments.length === 1, "one part saved", 15000);
    assert.deepEqual(JSON.parse(fs.readFileSync(editorJson, "utf8")).segments.map((part) => [part.startMs, part.endMs]), [[0, 3000]]);

    const picture = decodePng(await windowShot(screen, id, path.join(shotFolder("webkit-editor"), "editor.png")));
    const seen = new Set();
    for (let y = 0; y < picture.height; y += 17) for (let x = 0; x < picture.width; x += 23) seen.add(picture.pixel(x, y).join(","));
    assert.ok(seen.size > 20, `the window shows ${seen.size} colours`);
    assert.deepEqual(consoleFaults(), []);
});
