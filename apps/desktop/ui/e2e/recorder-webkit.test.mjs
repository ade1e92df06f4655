// The recorder page and the capture bar in the shell's own WebKitGTK windows, on an X server of
// the test's own with openbox and the xcompmgr compositor: the real recorder page lists the
// display (read through /test/eval); Ctrl+Shift+2 typed by xdotool opens the real bar, through
// whose 18 px corners the root window's colour shows; a click on its microphone button opens the
// shell's real menu, where Down and Return switch the setting.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { windowOfRole, windowShot } from "./harness/display.mjs";
import { decodePng, near } from "./harness/png.mjs";
import { dataFolder, evaluateIn, shotFolder, waitFor } from "./harness/pellix.mjs";
import { startInRealWindows } from "./harness/realWindows.mjs";

let screen;
let pellix;

before(async () => {
    ({ screen, pellix } = await startInRealWindows({
        compositor: true,
        settings: { capture: { countdownSecs: 0, recordSystemAudio: false, recordMicrophone: true, camera: null } },
    }));
});

after(async () => {
    await pellix?.stop();
    await screen?.stop();
});

const consoleFaults = () => pellix.log().split("\n").filter((line) => line.includes("page console"));
const inView = (label, script) => waitFor(() => evaluateIn(pellix, label, script).catch(() => false), `${label}: ${script}`, 30000);
const listed = async () => (await pellix.request("/test/windows")).json();
const savedSettings = () => JSON.parse(fs.readFileSync(path.join(dataFolder(pellix.root), "settings.json"), "utf8"));

test("the real recorder page lists the display of the real listing", async () => {
    const entries = await inView("main", `
        const options = [...document.querySelectorAll("[data-page=recorder] select option")].map((option) => option.textContent);
        return options.includes("Main display · 1920×1080") && options;`);
    assert.ok(entries.includes("Main display · 1920×1080"), JSON.stringify(entries));
    assert.deepEqual(consoleFaults(), []);
});

test("Ctrl+Shift+2 opens the real bar, rounded over the root, and Down and Return in its microphone menu switch the setting", async () => {
    await screen.x("xdotool", ["key", "--clearmodifiers", "ctrl+shift+2"]);
    await windowOfRole(screen, "capture-bar");
    const button = await inView("capture-bar", `
        const button = [...document.querySelectorAll("button")].find((shown) => shown.textContent.trim() === "Microphone");
        if (!button || document.querySelector("button[aria-label=Close]") === null) return false;
        const box = button.getBoundingClientRect();
        return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };`);
    const bar = (await listed()).find((window) => window.label === "capture-bar" && window.mapped);
    assert.deepEqual([bar.width, bar.height, bar.route], [1000, 76, "index.html#/capture"]);
    assert.equal((await listed()).find((window) => window.label === "main")?.mapped ?? false, false, "main still shown");

    // What the compositor shows: the root as it paints it (xcompmgr's grey, the root having no
    // picture of its own) far from the bar and in the bar's corners, the body over it.
    const file = path.join(shotFolder("webkit-recorder"), "bar-over-root.png");
    const body = [28, 28, 32];
    let seen = null;
    await waitFor(async () => {
        const picture = decodePng(await windowShot(screen, "root", file));
        const root = picture.pixel(10, 10);
        const blended = root.map((value, index) => Math.round(body[index] * 0.74 + value * 0.26));
        seen = {
            root, blended,
            corners: [picture.pixel(bar.x + 2, bar.y + 2), picture.pixel(bar.x + bar.width - 3, bar.y + bar.height - 3)],
            inside: picture.pixel(bar.x + 700, bar.y + 38),
        };
        return seen.corners.every((corner) => near(corner, root, 3)) && near(seen.inside, blended, 8);
    }, "the bar composited over the root", 30000).catch(() => {});
    assert.ok(seen.corners.every((corner) => near(corner, seen.root, 3)), `corners ${JSON.stringify(seen)}`);
    assert.ok(near(seen.inside, seen.blended, 8), `body ${JSON.stringify(seen)}`);

    await screen.x("xdotool", ["mousemove", String(bar.x + button.x), String(bar.y + button.y), "click", "1"]);
    const menu = await waitFor(async () => (await pellix.request("/test/menu")).json(), "the microphone menu", 15000);
    assert.deepEqual(menu.items.map((item) => [item.text, item.checked]), [["No microphone", false], ["Microphone", true]]);
    await screen.x("xdotool", ["key", "Down"]);
    await screen.x("xdotool", ["key", "Return"]);
    await waitFor(() => savedSettings().capture.recordMicrophone === false, "recordMicrophone false saved");
    await inView("capture-bar", `return [...document.querySelectorAll("button")].some((shown) => shown.textContent.trim() === "No microphone");`);
    assert.equal(await (await pellix.request("/test/menu")).json(), null);

    // Escape in the bar closes it and brings main back.
    const id = await windowOfRole(screen, "capture-bar");
    await screen.x("xdotool", ["windowactivate", "--sync", id]).catch(() => {});
    await screen.x("xdotool", ["windowfocus", "--sync", id]);
    await screen.x("xdotool", ["key", "Escape"]);
    await waitFor(async () => {
        const windows = await listed();
        return !windows.some((window) => window.label === "capture-bar") && windows.some((window) => window.label === "main" && window.mapped);
    }, "the bar closed and main back");
    assert.deepEqual(consoleFaults(), []);
});
