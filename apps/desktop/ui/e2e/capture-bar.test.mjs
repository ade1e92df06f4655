// The capture bar in Chromium against the real `pellix`, its real window open behind the page:
// its first mode and "Record", the tooltips, the Tab order, Escape closing the real window and
// bringing main back, the shell's real menus chosen from through /test/menu (the microphone
// landing in settings.json, the displays of two monitors on an X server of the test's own), a
// window source that waits for its window, a device source that records no cursor and no
// shortcuts, and how it looks over a checkerboard.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { startPrivateDisplay } from "./harness/display.mjs";
import { otherWindow } from "./harness/windows.mjs";
import { decodePng, near, rgbOf } from "./harness/png.mjs";
import { dataFolder, invokeAs, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";


let pellix;
let browser;

const startWithSettings = (env = {}) => startPellix({
    env,
    prepare: async ({ root, home }) => {
        writeSettings(root, {
            recordingsDir: path.join(home, "Videos", "Pellix"),
            capture: { countdownSecs: 0, recordSystemAudio: false, recordMicrophone: false, camera: null, hideCursor: true, recordShortcuts: true },
            captions: { autoTranscribe: false },
            onboardingComplete: true,
        });
    },
});

before(async () => {
    pellix = await startWithSettings({ PELLIX_TEST_DEVICES: "1" });
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
});

const listed = async (instance) => (await instance.request("/test/windows")).json();
const shown = async (instance, label) => (await listed(instance)).find((window) => window.label === label && window.mapped);

// The real bar opened as "Start recording" opens it, and the page it would show, in Chromium.
const bar = async (route = "#/capture", instance = pellix) => {
    const source = /source=(\w+)/.exec(route)?.[1] ?? null;
    await invokeAs(instance, "main", "open_capture_bar", { source });
    await waitFor(() => shown(instance, "capture-bar"), "the real capture bar");
    const window = await openWindow(browser, instance, { label: "capture-bar", width: 1000, height: 76, route });
    await window.page.getByRole("button", { name: "Record" }).waitFor();
    return window;
};

// The shell's menu open now, as the endpoint sees it, and a choice in it.
const openMenu = (instance) => waitFor(async () => (await instance.request("/test/menu")).json(), "a menu to open");
async function chooseInMenu(instance, index) {
    const answer = await instance.request("/test/menu", {
        method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ index }),
    });
    assert.equal(answer.status, 200, await answer.text());
    await waitFor(async () => (await (await instance.request("/test/menu")).json()) === null, "the menu to close");
}
const savedSettings = (instance) => JSON.parse(fs.readFileSync(path.join(dataFolder(instance.root), "settings.json"), "utf8"));
const record = (window) => window.page.getByRole("button", { name: "Record", exact: true });
const source = (window, name) => window.page.getByRole("button", { name, exact: true });

test("opened with no source: display mode on the main display, Record enabled, no menu for one display, the Tab order", async () => {
    const window = await bar();
    try {
        const menus = [];
        window.page.on("request", (request) => { if (request.url().includes("plugin%3Amenu")) menus.push(request.url()); });
        await waitFor(async () => !(await record(window).isDisabled()), "Record enabled");
        assert.equal(await source(window, "Display").getAttribute("aria-pressed"), "true");
        assert.equal(await source(window, "Display").getAttribute("title"), "Display");
        await source(window, "Display").click();
        await window.page.waitForTimeout(300);
        assert.deepEqual(menus, [], "a menu for one display");
        assert.deepEqual(await window.page.$$eval("button[title]", (buttons) => buttons.map((button) => button.title)),
            ["Close (Esc)", "Display", "Window", "Area", "Pellix Test Device", "No camera", "No microphone", "No computer sound"]);

        // The walk from the first control: Close.
        await window.page.getByRole("button", { name: "Close" }).focus();
        const walked = [await window.page.evaluate(() => document.activeElement?.getAttribute("aria-label"))];
        for (let step = 0; step < 8; step++) {
            await window.page.keyboard.press("Tab");
            walked.push(await window.page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent));
        }
        assert.deepEqual(walked, ["Close", "Display", "Window", "Area", "Device", "No camera", "No microphone", "No computer sound", "Record"]);

        const closed = window.page.waitForRequest((request) => request.url().endsWith("/ipc/close_capture_bar"));
        await window.page.keyboard.press("Escape");
        await closed;
        await waitFor(async () => !(await shown(pellix, "capture-bar")) && (await shown(pellix, "main")), "the bar closed and main back");
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("the real window sits centred 96 points above the bottom with main hidden", async () => {
    const window = await bar();
    try {
        const windows = await listed(pellix);
        const real = windows.find((shown) => shown.label === "capture-bar");
        assert.deepEqual([real.x, real.y, real.width, real.height, real.route], [460, 908, 1000, 76, "index.html#/capture"]);
        assert.equal(windows.find((shown) => shown.label === "main")?.mapped ?? false, false, "main still shown");
        window.expectErrors();
    } finally {
        await window.close();
        await invokeAs(pellix, "main", "close_capture_bar");
    }
});

test("the microphone menu is the shell's: its entries, and each choice lands in settings.json", async () => {
    const window = await bar();
    try {
        for (const [button, index, entries, saved] of [
            ["No microphone", 1, [["No microphone", true], ["Microphone", false]], true],
            ["Microphone", 0, [["No microphone", false], ["Microphone", true]], false],
        ]) {
            await window.page.getByRole("button", { name: button, exact: true }).click();
            const menu = await openMenu(pellix);
            assert.equal(menu.label, "capture-bar");
            assert.deepEqual(menu.items.map((item) => [item.text, item.checked]), entries);
            await chooseInMenu(pellix, index);
            await waitFor(() => savedSettings(pellix).capture.recordMicrophone === saved, `recordMicrophone ${saved} saved`);
            await window.page.getByRole("button", { name: saved ? "Microphone" : "No microphone", exact: true }).waitFor();
        }
        // Closed without a choice, it changes nothing.
        await window.page.getByRole("button", { name: "No computer sound", exact: true }).click();
        assert.deepEqual((await openMenu(pellix)).items.map((item) => item.text), ["No computer sound", "Sound from computer"]);
        await chooseInMenu(pellix, null);
        await window.page.waitForTimeout(300);
        assert.equal(savedSettings(pellix).capture.recordSystemAudio, false);
        window.expectErrors();
    } finally {
        await window.close();
        await invokeAs(pellix, "main", "close_capture_bar");
    }
});

test("opened for a window, Record waits for a window chosen from the real menu, where titles are text", async () => {
    const marked = await otherWindow(320, 200, "<b>_Zeta</b>");
    const window = await bar("#/capture?source=window");
    try {
        await window.page.waitForTimeout(1000);
        assert.equal(await source(window, "Window").getAttribute("aria-pressed"), "true");
        assert.equal(await record(window).isDisabled(), true);
        await source(window, "Window").click();
        // The entries as the menu's own labels show them: no mnemonic, no markup.
        const menu = await openMenu(pellix);
        const index = menu.items.findIndex((item) => item.text.endsWith(" — <b>_Zeta</b>"));
        assert.ok(index >= 0, JSON.stringify(menu.items));
        assert.ok(menu.items.every((item) => item.checked === false), "a window checked before any was chosen");
        await chooseInMenu(pellix, index);
        await waitFor(async () => !(await record(window).isDisabled()), "Record enabled once a window is chosen");
        assert.equal(await source(window, "Window").getAttribute("title"), menu.items[index].text);
        window.expectErrors();
    } finally {
        await window.close();
        await invokeAs(pellix, "main", "close_capture_bar");
        await marked.close();
    }
});

test("with two displays the Display menu lists them, the main one marked", async () => {
    const screen = await startPrivateDisplay({ windowManager: false });
    let two;
    try {
        for (const [name, geometry] of [["left", "960/254x1080/286+0+0"], ["right", "960/254x1080/286+960+0"]]) {
            await screen.x("xrandr", ["--setmonitor", name, geometry, "none"]);
        }
        two = await startWithSettings({ DISPLAY: screen.display });
        const window = await bar("#/capture", two);
        try {
            await waitFor(async () => (await source(window, "Display").getAttribute("title")) === "Main display", "the main display as the tooltip");
            await source(window, "Display").click();
            const menu = await openMenu(two);
            assert.deepEqual(menu.items.map((item) => [item.text, item.checked]),
                [["Main display (main)", true], ["Display 2", false], ["Display 3", false]]);
            await chooseInMenu(two, 1);
            await waitFor(async () => (await source(window, "Display").getAttribute("title")) === "Display 2", "Display 2 chosen");
            window.expectErrors();
        } finally {
            await window.close();
        }
    } finally {
        await two?.stop();
        await screen.stop();
    }
});

test("a device recording sends no cursor and no shortcuts whatever the settings say", async () => {
    const window = await bar("#/capture?source=device");
    try {
        await waitFor(async () => !(await record(window).isDisabled()), "Record enabled");
        const sent = window.page.waitForRequest((request) => request.url().endsWith("/ipc/start_recording"));
        await record(window).click();
        const { request } = JSON.parse((await sent).postData());
        assert.equal(JSON.stringify(request), JSON.stringify({
            source: { type: "device", deviceId: "pellix-test-device" }, systemAudio: false, microphone: false, audioApp: null,
            title: null, hideCursor: false, camera: null, recordShortcuts: false, hideDesktopIcons: true,
        }));
        // What the recording itself was asked for, as its in-progress marker keeps it.
        const folder = path.join(pellix.home, "Videos", "Pellix");
        const marker = await waitFor(() => {
            const bundles = fs.existsSync(folder) ? fs.readdirSync(folder).filter((name) => name.endsWith(".pellix")) : [];
            const file = bundles.map((name) => path.join(folder, name, "recording.inprogress.json")).find((candidate) => fs.existsSync(candidate));
            return file && JSON.parse(fs.readFileSync(file, "utf8"));
        }, "the recording's marker", 15000);
        assert.deepEqual([marker.request.source.type, marker.request.hideCursor, marker.request.recordShortcuts], ["device", false, false]);
        // The recording it started is ended again for the tests after.
        await waitFor(async () => (await invokeAs(pellix, "main", "recorder_status")).state !== "idle", "the recording", 15000).catch(() => {});
        await invokeAs(pellix, "main", "stop_recording");
        await waitFor(async () => (await invokeAs(pellix, "main", "recorder_status")).state === "idle", "the recorder idle", 30000);
        window.expectErrors([/start_recording/]);
    } finally {
        await window.close();
    }
});

test("over a checkerboard the body is translucent dark and the Record dot red", async () => {
    const window = await bar();
    try {
        await waitFor(async () => !(await record(window).isDisabled()), "Record enabled");
        await window.page.evaluate(() => {
            document.documentElement.style.background = "repeating-conic-gradient(#fff 0 25%, #000 0 50%) 0 0 / 16px 16px";
        });
        const file = path.join(shotFolder("chromium-capture-bar"), "bar.png");
        await window.page.screenshot({ path: path.join(shotFolder("chromium-capture-bar"), "bar-checkerboard.png") });
        await window.page.evaluate(() => { document.documentElement.style.background = ""; });
        const picture = decodePng(await window.page.screenshot({ path: file, omitBackground: true }));
        const [r, g, b, a] = picture.rgba(700, 10);
        assert.deepEqual([r, g, b], [28, 28, 32]);
        assert.ok(Math.abs(a - 189) <= 3, `alpha ${a}`);
        const dot = await window.page.locator("button:has-text('Record') span").boundingBox();
        assert.ok(near(picture.pixel(Math.round(dot.x + dot.width / 2), Math.round(dot.y + dot.height / 2)), rgbOf("#ff453a"), 4));
        window.expectErrors();
    } finally {
        await window.close();
        await invokeAs(pellix, "main", "close_capture_bar");
    }
});
