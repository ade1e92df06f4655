// The countdown, speaker-notes and area-picker pages in the shell's own WebKitGTK windows, on an
// X server of the test's own with openbox: the countdown counts in its real view (read through
// /test/eval), its disc is 70 % black in the window's own pixels, and an Escape typed by xdotool
// right after it opens cancels it; the notes draw their page; an xdotool drag on the real picker,
// then Enter, submits the area; a call posing as Zoom brings up the real call prompt; no console
// error. Each window's picture goes to build/ui-e2e/webkit-aux-pages/ for the developers.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { zoomCall } from "./harness/calls.mjs";
import { focusWindow, windowOfRole, windowPicture, windowPixels } from "./harness/display.mjs";
import { near } from "./harness/png.mjs";
import { evaluateIn, invokeAs as invokeOnEndpoint, shotFolder, waitFor } from "./harness/pellix.mjs";
import { startInRealWindows } from "./harness/realWindows.mjs";

let screen;
let pellix;

before(async () => {
    ({ screen, pellix } = await startInRealWindows({
        compositor: true,
        settings: { capture: { countdownSecs: 3, recordSystemAudio: false, recordMicrophone: false } },
    }));
});

after(async () => {
    await pellix?.stop();
    await screen?.stop();
});

const invokeAs = (label, command, args) => invokeOnEndpoint(pellix, label, command, args);
const consoleFaults = () => pellix.log().split("\n").filter((line) => line.includes("page console"));
const listed = async () => (await pellix.request("/test/windows")).json();
const gone = (label) => waitFor(async () => !(await listed()).some((window) => window.label === label && window.mapped), `${label} to go`);
const inView = (label, script) => waitFor(() => evaluateIn(pellix, label, script).catch(() => false), `${label}: ${script}`, 30000);

async function mainDisplay() {
    const targets = await invokeAs("main", "list_capture_targets");
    return targets.displays.find((shown) => shown.isMain) ?? targets.displays[0];
}

async function askForRecording() {
    const display = await mainDisplay();
    await invokeAs("main", "start_recording", {
        request: {
            source: { type: "display", displayId: display.id }, systemAudio: false, microphone: false, audioApp: null,
            title: null, hideCursor: false, camera: null, recordShortcuts: false, hideDesktopIcons: false,
        },
    });
}

// The window's picture over a checkerboard, for the developers to look at. The window's pixels
// follow its page by a moment.
async function shoot(role, name) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await windowPicture(screen, await windowOfRole(screen, role), path.join(shotFolder("webkit-aux-pages"), `${name}.png`));
}

const digit = "return document.querySelector('[data-countdown-seconds]')?.textContent ?? null;";

test("the real countdown counts down, and an Escape right after it opens cancels it", async () => {
    await askForRecording();
    const seen = new Set();
    await inView("countdown", `const shown = document.querySelector('[data-countdown-seconds]')?.textContent; return shown === "3" && shown;`);
    seen.add("3");
    await waitFor(async () => {
        const shown = await evaluateIn(pellix, "countdown", digit).catch(() => null);
        if (shown) seen.add(shown);
        return seen.has("2");
    }, "the second second", 5000);
    await invokeAs("countdown", "cancel_countdown");
    await gone("countdown");

    await askForRecording();
    const id = await windowOfRole(screen, "countdown");
    await inView("countdown", `return document.readyState === "complete" && document.querySelector('[data-countdown-seconds]') !== null;`);
    await focusWindow(screen, id);
    await screen.x("xdotool", ["key", "Escape"]);
    await gone("countdown");
    await new Promise((resolve) => setTimeout(resolve, 4000));
    const state = (await invokeAs("main", "recorder_status")).state;
    if (state !== "idle") await invokeAs("main", "stop_recording");
    assert.equal(state, "idle");
    assert.deepEqual(consoleFaults(), []);
});

test("the real countdown's disc is black at 70 % in the window's own pixels", async () => {
    // Long enough for the window's pixels to catch up with its page on a loaded machine.
    const settings = await invokeAs("main", "get_settings");
    await invokeAs("main", "update_settings", { settings: { ...settings, capture: { ...settings.capture, countdownSecs: 10 } } });
    try {
        await askForRecording();
        // Alpha 178 of 255 and nothing else: no compositing has put anything under it.
        const disc = await inView("countdown", `const box = document.querySelector('[data-countdown-disc]')?.getBoundingClientRect();
            return box?.width > 0 && { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + 16) };`);
        const id = await windowOfRole(screen, "countdown");
        let pixels = null;
        await waitFor(async () => {
            pixels = await windowPixels(screen, id);
            return near(pixels.pixel(disc.x, disc.y), [0, 0, 0, 178], 3);
        }, "the disc in the window's pixels", 8000).catch(() => {});
        const seen = pixels?.pixel(disc.x, disc.y);
        if (!seen || !near(seen, [0, 0, 0, 178], 3)) {
            const file = path.join(shotFolder("webkit-aux-pages"), "countdown.xwd");
            if (pixels) fs.writeFileSync(file, pixels.raw);
            assert.fail(`the disc's pixel ${seen} at ${JSON.stringify(disc)}; the window's pixels are in ${file}`);
        }
        await shoot("countdown", "countdown");
        await invokeAs("countdown", "cancel_countdown");
        await gone("countdown");
        assert.deepEqual(consoleFaults(), []);
    } finally {
        await invokeAs("countdown", "cancel_countdown").catch(() => {});
        const now = await invokeAs("main", "get_settings");
        await invokeAs("main", "update_settings", { settings: { ...now, capture: { ...now.capture, countdownSecs: 3 } } });
    }
});

test("the real notes window draws its page", async () => {
    assert.equal(await invokeAs("main", "toggle_speaker_notes"), true);
    const strip = await inView("notes", "return document.querySelector('[data-notes-strip]')?.textContent || false;");
    assert.equal(strip, "Notes for you. A screen share or full-screen recording can show this window.");
    await inView("notes", "return document.querySelector('textarea')?.disabled === false;");
    await shoot("notes", "notes");
    assert.equal(await invokeAs("main", "toggle_speaker_notes"), false);
    await gone("notes");
    assert.deepEqual(consoleFaults(), []);
});

test("an xdotool drag on the real area picker, then Enter, submits the area", async () => {
    const display = await mainDisplay();
    await invokeAs("main", "open_area_picker", { display });
    const id = await windowOfRole(screen, "area-picker");
    await inView("area-picker", "return document.querySelector('[data-page=area-picker]') !== null;");
    await focusWindow(screen, id);
    // Each move is waited for, so the press and the release are where they should be.
    await screen.x("xdotool", ["mousemove", "--sync", "600", "400", "mousedown", "1"]);
    await screen.x("xdotool", ["mousemove", "--sync", "400", "250"]);
    await screen.x("xdotool", ["mousemove", "--sync", "200", "100", "mouseup", "1"]);
    // The label follows the last move once the page has had it, which the release can precede.
    const size = "document.querySelector('[data-area-size]')?.textContent ?? null";
    await inView("area-picker", `return ${size} === "400 × 300";`).catch(() => {});
    assert.equal(await evaluateIn(pellix, "area-picker", `return ${size};`), "400 × 300");
    await shoot("area-picker", "area-picker");
    await screen.x("xdotool", ["key", "Return"]);
    await gone("area-picker");
    assert.deepEqual(consoleFaults(), []);
});

test("a call posing as Zoom brings up the real call prompt, and Ignore closes it", async () => {
    const call = zoomCall(pellix);
    try {
        await inView("call-prompt", "return document.body.textContent.includes('Zoom call detected');");
        await inView("call-prompt", "return [...document.querySelectorAll('button')].some((button) => button.textContent === 'Ignore');");
        await shoot("call-prompt", "call-prompt");
        // Pressed just after the script has answered; the press closes the window the answer
        // comes from, which on a loaded machine can go before the answer is read ("Unsupported
        // result type"). Whether the press worked is the window's going.
        await evaluateIn(pellix, "call-prompt", `const ignore = [...document.querySelectorAll('button')].find((button) => button.textContent === 'Ignore');
            setTimeout(() => ignore.click(), 0);
            return true;`).catch(() => {});
        await gone("call-prompt");
        assert.deepEqual(consoleFaults(), []);
    } finally {
        await call.stop();
    }
});
