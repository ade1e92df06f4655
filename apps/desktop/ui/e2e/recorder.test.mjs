// The recorder page in Chromium against the real `pellix` on a test seat: its tiles, hints and
// cards, the switches landing in settings.json, the targets of the real listing with the window
// search and a size preset that really resizes a window, "Start recording" opening the real
// capture bar, whose own "Record" starts a recording that is paused, resumed and stopped from the
// page's banner, and a recorder posing as Zoom offered and recorded as a call from the banner.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { zoomCall } from "./harness/calls.mjs";
import { otherWindow } from "./harness/windows.mjs";
import { dataFolder, invokeAs as invokeHarness, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";

const run = promisify(execFile);

function startWithSettings(env = {}) {
    return startPellix({
        env,
        prepare: async ({ root, home }) => {
            writeSettings(root, {
                recordingsDir: path.join(home, "Videos", "Pellix"),
                capture: { countdownSecs: 0, recordSystemAudio: false, recordMicrophone: false, camera: null },
                captions: { autoTranscribe: false },
                onboardingComplete: true,
            });
        },
    });
}

let pellix;
let browser;

before(async () => {
    pellix = await startWithSettings();
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
});

const savedSettings = (instance) => JSON.parse(fs.readFileSync(path.join(dataFolder(instance.root), "settings.json"), "utf8"));

const invokeAs = (label, command, args) => invokeHarness(pellix, label, command, args);

async function recorderPage(instance = pellix, options = {}) {
    const window = await openWindow(browser, instance, options);
    await window.page.waitForSelector("[data-page=recorder] h1");
    return window;
}

const tile = (window, label) => window.page.locator("[data-source]").filter({ hasText: label });
const start = (window) => window.page.getByRole("button", { name: "Start recording", exact: true });

// The page from its top in light and dark, once the colours have eased to the scheme's.
async function shoot(window, name) {
    const shots = shotFolder("chromium-recorder");
    for (const scheme of ["light", "dark"]) {
        await window.page.emulateMedia({ colorScheme: scheme });
        await window.page.$eval("[data-page-area]", (area) => { area.scrollTop = 0; });
        await window.page.waitForTimeout(400);
        await window.page.screenshot({ path: path.join(shots, `${name}-${scheme}.png`) });
    }
    await window.page.emulateMedia({ colorScheme: "light" });
}

test("the tiles and cards read as they should, and every switch and choice lands in settings.json", async () => {
    const window = await recorderPage();
    try {
        const tiles = await window.page.$$eval("[data-source]", (buttons) => buttons.map((button) =>
            [button.dataset.source, button.innerText.replace(/\s+/g, " ").trim(), button.getAttribute("aria-pressed")]));
        assert.deepEqual(tiles, [
            ["display", "Display Full screen", "true"],
            ["window", "Window One app window", "false"],
            ["area", "Area Drag a region", "false"],
            ["device", "iPhone Or iPad, via cable", "false"],
            ["call", "Call Audio only, e.g. Slack", "false"],
        ]);
        assert.equal(await window.page.locator("h1").textContent(), "New recording");
        await window.page.getByText("Choose what to capture. Everything is saved on this computer.", { exact: true }).waitFor();
        await window.page.getByText("Opens the capture bar. Press Ctrl+Shift+2 anywhere to open it, and again to stop recording.", { exact: true }).waitFor();
        await window.page.getByText("App & system audio", { exact: true }).waitFor();
        assert.equal(await window.page.getByText("Camera", { exact: true }).count(), 1);

        // Call with both switches off: nothing to record.
        await tile(window, "Call").click();
        assert.equal(await tile(window, "Call").getAttribute("aria-pressed"), "true");
        assert.equal(await start(window).isDisabled(), true);
        await window.page.getByText("Turn on call audio or the microphone to record a call.", { exact: true }).waitFor();
        assert.equal(await window.page.getByText("Camera", { exact: true }).count(), 0, "a camera card for a call");
        assert.equal(await window.page.getByText("Call audio", { exact: true }).count(), 2, "the call card's and the row's titles");
        assert.equal(await window.page.getByRole("combobox", { name: "Record audio from" }).locator("option").first().textContent(), "All apps");

        for (const [name, key] of [["Record system audio", "recordSystemAudio"], ["Record microphone", "recordMicrophone"]]) {
            await window.page.getByRole("switch", { name }).click();
            await waitFor(() => savedSettings(pellix).capture[key] === true, `${key} saved`);
            assert.equal(await start(window).isDisabled(), false);
        }
        await window.page.getByText("Records the call's audio and your microphone.", { exact: true }).waitFor();
        for (const name of ["Record system audio", "Record microphone"]) await window.page.getByRole("switch", { name }).click();
        await waitFor(() => !savedSettings(pellix).capture.recordSystemAudio && !savedSettings(pellix).capture.recordMicrophone, "both off saved");
        await shoot(window, "call");
        for (const [label, name] of [["Area", "area"], ["iPhone", "device"]]) {
            await tile(window, label).click();
            await shoot(window, name);
        }
        await tile(window, "Display").click();
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("the keyboard chooses tiles and windows, and the chosen one says it is pressed", async () => {
    const other = await otherWindow(400, 300, "Keyboard target");
    const window = await recorderPage();
    try {
        await tile(window, "Display").focus();
        await window.page.keyboard.press("Tab");
        await window.page.keyboard.press("Enter");
        assert.equal(await tile(window, "Window").getAttribute("aria-pressed"), "true");
        assert.equal(await tile(window, "Display").getAttribute("aria-pressed"), "false");
        await window.page.getByRole("searchbox", { name: "Search windows" }).fill("keyboard target");
        const entry = window.page.locator("[data-window-list] button").first();
        await entry.waitFor();
        await entry.focus();
        await window.page.keyboard.press("Enter");
        assert.equal(await entry.getAttribute("aria-pressed"), "true");
        await window.page.getByText("Resize the window before recording", { exact: true }).waitFor();
        await tile(window, "Display").click();
        window.expectErrors();
    } finally {
        await window.close();
        await other.close();
    }
});

test("targets come from the real listing: the display, a window found and resized, and gone once closed", async () => {
    const zeta = await otherWindow(640, 480, "Zeta 640");
    const marked = await otherWindow(320, 200, "<b>_Zeta</b>");
    const window = await recorderPage();
    try {
        const displays = window.page.getByRole("combobox", { name: "Display" });
        await displays.locator("option").first().waitFor({ state: "attached" });
        assert.equal(await displays.locator("option").first().textContent(), "Main display · 1920×1080");
        await shoot(window, "display");

        await tile(window, "Window").click();
        const search = window.page.getByRole("searchbox", { name: "Search windows" });
        const entries = window.page.locator("[data-window-list] button");
        await search.fill("zeta");
        await waitFor(async () => (await entries.count()) === 2, "both Zeta windows");
        const texts = await entries.allInnerTexts();
        assert.ok(texts.some((text) => text.includes("Zeta 640") && text.includes("640×480")), texts.join(" | "));
        // Another program's title is text: its tags and underscore show as typed.
        assert.ok(texts.some((text) => text.includes("<b>_Zeta</b>")), texts.join(" | "));
        assert.equal(await window.page.locator("[data-window-list] b").count(), 0);
        await search.fill("zzz");
        await window.page.getByText("No windows found.", { exact: true }).waitFor();
        await search.fill("Zeta 640");
        await entries.first().click();
        await shoot(window, "window");

        // Pressed twice at once, a preset resizes once.
        const preset = window.page.getByRole("button", { name: "1080p 1920×1080" });
        assert.equal(await preset.getAttribute("title"), "1920×1080 points");
        let resizes = 0;
        window.page.on("request", (request) => { if (request.url().endsWith("/ipc/resize_window")) resizes++; });
        await preset.evaluate((button) => { button.click(); button.click(); });
        await window.page.getByRole("status").filter({ hasText: "Window resized to 1920×1080." }).waitFor({ timeout: 15000 });
        assert.equal(resizes, 1);
        const { stdout } = await run("xwininfo", ["-id", zeta.id]);
        assert.match(stdout, /Width: 1920\n/);
        assert.match(stdout, /Height: 1080\n/);
        await waitFor(async () => (await entries.first().innerText()).includes("1920×1080"), "the listing after the resize");

        await zeta.close();
        await window.page.getByRole("button", { name: "Refresh sources" }).click();
        await waitFor(async () => (await window.page.getByText("Resize the window before recording").count()) === 0, "the presets to go");
        await search.fill("");
        assert.ok(!(await entries.allInnerTexts()).some((text) => text.includes("Zeta 640")), "the closed window is listed");
        await tile(window, "Display").click();
        window.expectErrors();
    } finally {
        await window.close();
        await zeta.close().catch(() => {});
        await marked.close();
    }
});

test("the synthetic devices list a camera and a device", async () => {
    const devices = await startWithSettings({ PELLIX_TEST_DEVICES: "1" });
    try {
        const window = await recorderPage(devices);
        try {
            const camera = window.page.getByRole("combobox", { name: "Webcam" });
            await waitFor(async () => (await camera.locator("option").allTextContents()).includes("Pellix Test Camera"), "the test camera");
            await camera.selectOption("pellix-test-camera");
            await waitFor(() => savedSettings(devices).capture.camera === "pellix-test-camera", "the camera saved");
            await window.page.getByText("Allow Camera access in Settings if asked.", { exact: true }).waitFor();
            await camera.selectOption("");
            await waitFor(() => savedSettings(devices).capture.camera === null, "no camera saved");
            await window.page.getByText("No camera.", { exact: true }).waitFor();

            await tile(window, "iPhone").click();
            await window.page.getByText("iPhone or iPad", { exact: true }).waitFor();
            assert.deepEqual(await window.page.getByRole("combobox", { name: "Record" }).locator("option").allTextContents(), ["Pellix Test Device"]);
            window.expectErrors();
        } finally {
            await window.close();
        }
    } finally {
        await devices.stop();
    }
});

test("Start recording opens the capture bar, whose Record starts a recording paused, resumed and stopped from the banner", async () => {
    const window = await recorderPage();
    try {
        await window.page.getByRole("combobox", { name: "Display" }).locator("option").first().waitFor({ state: "attached" });
        await window.page.getByRole("switch", { name: "Record system audio" }).click();
        await waitFor(() => savedSettings(pellix).capture.recordSystemAudio === true, "system audio saved");
        await start(window).click();
        const windows = await waitFor(async () => {
            const listed = await (await pellix.request("/test/windows")).json();
            return listed.find((shown) => shown.label === "capture-bar" && shown.mapped) && listed;
        }, "the capture bar");
        const bar = windows.find((shown) => shown.label === "capture-bar");
        assert.equal(bar.route, "index.html#/capture?source=display");
        assert.deepEqual([bar.x, bar.y, bar.width, bar.height], [460, 908, 1000, 76]);
        assert.equal(windows.find((shown) => shown.label === "main")?.mapped ?? false, false, "main still shown");

        // The bar's own page sends the request, with the computer's sound switched on above.
        const barPage = await openWindow(browser, pellix, { label: "capture-bar", width: 1000, height: 76, route: "#/capture?source=display" });
        try {
            const record = barPage.page.getByRole("button", { name: "Record", exact: true });
            await waitFor(async () => !(await record.isDisabled()), "the bar's Record enabled");
            const sent = barPage.page.waitForRequest((request) => request.url().endsWith("/ipc/start_recording"));
            await record.click();
            const { request } = JSON.parse((await sent).postData());
            assert.deepEqual([request.source.type, request.systemAudio, request.microphone], ["display", true, false]);
            await waitFor(async () => !(await (await pellix.request("/test/windows")).json()).some((shown) => shown.label === "capture-bar"),
                "the bar closed by the start");
            barPage.expectErrors();
        } finally {
            await barPage.close();
        }
        const state = window.page.locator("[data-recorder-state]");
        await state.filter({ hasText: "Recording" }).waitFor({ timeout: 15000 });
        assert.equal(await start(window).isDisabled(), true);
        await new Promise((resolve) => setTimeout(resolve, 1500));
        await shoot(window, "recording");

        await window.page.getByRole("button", { name: "Pause", exact: true }).click();
        await state.filter({ hasText: "Paused" }).waitFor();
        // The time is the last status's: the pause's answer carries what was recorded so far.
        await waitFor(async () => (await window.page.locator("[data-elapsed]").textContent()) !== "0:00", "the time of the last status", 15000);
        await window.page.getByRole("button", { name: "Resume", exact: true }).click();
        await state.filter({ hasText: "Recording" }).waitFor();
        await new Promise((resolve) => setTimeout(resolve, 1200));

        // What the banner shows while it saves, seen as it happens.
        await window.page.evaluate(() => {
            window.__seen = [];
            new MutationObserver(() => {
                const shown = document.querySelector("[data-recorder-state]")?.textContent;
                if (shown === "Saving…") {
                    const disabled = [...document.querySelectorAll("button")].filter((button) => ["Pause", "Stop"].includes(button.textContent))
                        .map((button) => button.disabled);
                    window.__seen.push(disabled);
                }
            }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        });
        await window.page.getByRole("button", { name: "Stop", exact: true }).click();
        await window.page.getByRole("status").filter({ hasText: "Recording saved." }).waitFor({ timeout: 30000 });
        // The recording's page shows once its record has come.
        await window.page.waitForSelector("[data-page-area] > [data-page=recording]");
        const seen = await window.page.evaluate(() => window.__seen);
        assert.ok(seen.length > 0, "no Saving… seen");
        assert.ok(seen.every((disabled) => disabled.length === 2 && disabled.every(Boolean)), JSON.stringify(seen));

        const listed = await invokeAs("main", "list_recordings");
        assert.equal(listed.length, 1);
        const { stdout } = await run("ffprobe", ["-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
            path.join(listed[0].bundlePath, "recording.mov")]);
        assert.match(stdout, /video/);
        assert.match(stdout, /audio/, "the computer's sound");
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("a call posing as Zoom is offered in the banner, and Record call makes a call recording", async () => {
    const window = await recorderPage();
    const call = zoomCall(pellix);
    try {
        const banner = window.page.getByRole("region", { name: "Zoom call in progress." });
        await banner.waitFor({ timeout: 20000 });
        assert.equal((await banner.innerText()).replace(/\s+/g, " ").includes("Zoom call in progress. Record both sides, even on headphones."), true,
            await banner.innerText());
        await shoot(window, "call-banner");
        const before = (await invokeAs("main", "list_recordings")).length;
        await banner.getByRole("button", { name: "Record call", exact: true }).click();
        const state = window.page.locator("[data-recorder-state]");
        await state.filter({ hasText: "Recording" }).waitFor({ timeout: 15000 });
        assert.equal(await banner.count(), 0, "the call banner while recording");
        assert.equal((await invokeAs("main", "recorder_status")).kind, "call");
        await new Promise((resolve) => setTimeout(resolve, 1500));
        await window.page.getByRole("button", { name: "Stop", exact: true }).click();
        await window.page.getByRole("status").filter({ hasText: "Recording saved." }).waitFor({ timeout: 30000 });
        const listed = await invokeAs("main", "list_recordings");
        assert.equal(listed.length, before + 1);
        assert.equal(listed.filter((recording) => recording.kind === "call").length, 1, JSON.stringify(listed));
        window.expectErrors();
    } finally {
        await call.stop();
        await window.close();
    }
});
