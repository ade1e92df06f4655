// The export sheet in the shell's own WebKitGTK main window, on an X server of the test's own:
// on an imported movie whose screen video the page draws from asset: media, Ctrl+E and Return
// typed by xdotool start the export from the sheet's focused "Export MP4"; the progress line read
// through /test/eval moves, the sheet ends on the file's name, and the file is in Exports.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { focusWindow, windowOfRole, windowShot } from "./harness/display.mjs";
import { openEditorInView } from "./harness/editor.mjs";
import { toneMovie } from "./harness/movies.mjs";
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

test("in the real main window Ctrl+E and Return export from the sheet; its progress moves and the file appears", async () => {
    const recording = await invokeAs(pellix, "main", "import_video", { path: await toneMovie(path.join(pellix.root, "movie.mp4")) });
    const exports = path.join((await invokeAs(pellix, "main", "get_settings")).recordingsDir, "Exports");
    await openEditorInView(pellix, recording);
    const id = await windowOfRole(screen, "main");
    await focusWindow(screen, id);

    await screen.x("xdotool", ["key", "--window", id, "ctrl+e"]);
    await waitFor(() => inView("return document.activeElement?.textContent === 'Export MP4';").catch(() => false),
        "the sheet's Export MP4 focused", 20000);
    await screen.x("xdotool", ["key", "--window", id, "Return"]);
    const seen = [];
    const name = await waitFor(async () => {
        const state = await inView(`return {
            progress: document.querySelector('[data-export-progress]')?.textContent ?? null,
            file: document.querySelector('[data-export-file]')?.textContent ?? null };`);
        if (state.progress !== null && seen.at(-1) !== state.progress) seen.push(state.progress);
        return state.file;
    }, "the exported file's name", 240000);
    assert.ok(seen.length >= 2, `the progress line showed ${JSON.stringify(seen)}`);
    const percents = seen.map((text) => Number(/(\d+)%/.exec(text)[1]));
    assert.ok(percents.every((value, index) => index === 0 || value > percents[index - 1]), JSON.stringify(seen));
    assert.ok(fs.existsSync(path.join(exports, name)), `${name} in ${exports}`);
    // The view has the result in its document; the picture, for looking at, once it is painted.
    await new Promise((resolve) => setTimeout(resolve, 500));
    await windowShot(screen, id, path.join(shotFolder("webkit-export"), "exported.png"));
    assert.deepEqual(consoleFaults(), []);
});
