// The countdown, call-prompt, speaker-notes and area-picker windows in Chromium, against the real `pellix` with blank views:
// the back end opens the real windows, and a Chromium page stands in for each on the route
// /test/windows reports. The countdown's seconds run on the page's fake clock; a confirmed
// countdown records the seat's display, so the test takes a seat of its own.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { zoomCall } from "./harness/calls.mjs";
import { decodePng, near } from "./harness/png.mjs";
import { dataFolder, invokeAs as invokeOnEndpoint, keepEvents, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";


let pellix;
let browser;

before(async () => {
    pellix = await startPellix({
        args: ["--test-blank-views"],
        prepare: async ({ root, home }) => {
            writeSettings(root, {
                recordingsDir: path.join(home, "Videos", "Pellix"),
                capture: { countdownSecs: 3, recordSystemAudio: false, recordMicrophone: false },
                captions: { autoTranscribe: false },
                onboardingComplete: true,
            });
        },
    });
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
});

const settingsFile = () => path.join(dataFolder(pellix.root), "settings.json");
const savedSettings = () => JSON.parse(fs.readFileSync(settingsFile(), "utf8"));

const invokeAs = (label, command, args) => invokeOnEndpoint(pellix, label, command, args);

async function changeSettings(label, change) {
    const settings = await invokeAs(label, "get_settings");
    change(settings);
    return invokeAs(label, "update_settings", { settings });
}

const listedWindows = async () => (await pellix.request("/test/windows")).json();
const shownWindow = (label) => waitFor(async () => (await listedWindows()).find((window) => window.label === label && window.mapped),
    `the window ${label}`);
const windowGone = (label) => waitFor(async () => !(await listedWindows()).some((window) => window.label === label && window.mapped),
    `the window ${label} to go`);

// A fake clock that runs only when the test says, from before the page loads.
async function stoppedClock(page) {
    const start = new Date("2026-05-04T10:00:00Z");
    await page.clock.install({ time: start });
    await page.clock.pauseAt(new Date(start.getTime() + 1000));
}

// A Chromium page for the real window `label`, on its route and at its size; the commands it
// sends are counted by name.
async function openReal(label, options = {}) {
    const real = await shownWindow(label);
    assert.ok(real.route.startsWith("index.html#/"), real.route);
    const sent = [];
    const window = await openWindow(browser, pellix, {
        label, route: real.route.slice("index.html".length), width: real.width || 400, height: real.height || 400, ...options,
        beforeLoad: async (page) => {
            page.on("request", (request) => {
                const match = /\/ipc\/([^/?]+)$/.exec(request.url());
                if (match) sent.push(decodeURIComponent(match[1]));
            });
            await options.beforeLoad?.(page);
        },
    });
    return {
        ...window, real,
        sent: (command) => sent.filter((name) => name === command).length,
    };
}

async function mainDisplay() {
    const targets = await invokeAs("main", "list_capture_targets");
    const display = targets.displays.find((shown) => shown.isMain) ?? targets.displays[0];
    assert.ok(display, "a display to record");
    return display;
}

async function startCountdown() {
    const display = await mainDisplay();
    await invokeAs("main", "start_recording", {
        request: {
            source: { type: "display", displayId: display.id }, systemAudio: false, microphone: false, audioApp: null,
            title: null, hideCursor: false, camera: null, recordShortcuts: false, hideDesktopIcons: false,
        },
    });
}

const libraryCount = async () => (await invokeAs("main", "search_recordings", { query: "" })).length;
const secondsShown = (page) => page.$eval("[data-countdown-seconds]", (element) => element.textContent);

// A recording asked for, and its countdown's page showing the first of its 3 seconds.
async function countdownShown() {
    await startCountdown();
    const countdown = await openReal("countdown", { beforeLoad: stoppedClock });
    await waitFor(async () => (await secondsShown(countdown.page)) === "3", "the first second");
    return countdown;
}

test("a countdown of 3 shows 3, 2, 1, then confirms once, and the recording lands in the library", async () => {
    const shots = shotFolder("chromium-aux-pages");
    const before = await libraryCount();
    const countdown = await countdownShown();
    try {
        const { page } = countdown;
        assert.equal(await page.getByRole("button", { name: "Cancel recording" }).count(), 1);
        assert.equal(await page.getByText("Esc to cancel").count(), 1);

        // The disc over white: black at 70 %. Then over a checkerboard, for the developers to look at.
        await page.evaluate(() => { document.documentElement.style.background = "white"; });
        const [r, g, b] = decodePng(await page.screenshot()).pixel(110, 36);
        assert.ok(near([r, g, b], [77, 77, 77], 6), `the disc: ${[r, g, b]}`);
        await page.evaluate(() => {
            document.documentElement.style.background = "repeating-conic-gradient(#bbb 0 25%, #fff 0 50%) 0 0 / 20px 20px";
        });
        await page.screenshot({ path: path.join(shots, "countdown.png") });

        const shown = [await secondsShown(page)];
        for (let second = 0; second < 3; second++) {
            await page.clock.runFor(1000);
            shown.push(await secondsShown(page));
        }
        assert.deepEqual(shown, ["3", "2", "1", ""]);
        await waitFor(async () => (await invokeAs("main", "recorder_status")).state === "recording", "the recording to run");
        await windowGone("countdown");
        await page.clock.runFor(5000);
        assert.equal(countdown.sent("confirm_countdown"), 1);
        assert.equal(countdown.sent("cancel_countdown"), 0);
        await new Promise((resolve) => setTimeout(resolve, 1000));
        await invokeAs("main", "stop_recording");
        await waitFor(async () => (await libraryCount()) === before + 1, "the recording in the library", 30000);
        countdown.expectErrors();
    } finally {
        await countdown.close();
    }
});

test("a click or Escape cancels the countdown: the window goes, main shows, nothing is recorded", async () => {
    for (const how of ["click", "Escape"]) {
        const before = await libraryCount();
        const countdown = await countdownShown();
        try {
            const { page } = countdown;
            await page.clock.runFor(1000);
            if (how === "click") await page.mouse.click(20, 200);
            else await page.keyboard.press("Escape");
            await windowGone("countdown");
            await shownWindow("main");
            await page.clock.runFor(5000).catch(() => {});
            assert.equal(countdown.sent("cancel_countdown"), 1, how);
            assert.equal(countdown.sent("confirm_countdown"), 0, how);
            assert.equal((await invokeAs("main", "recorder_status")).state, "idle", how);
            assert.equal(await libraryCount(), before, how);
            countdown.expectErrors();
        } finally {
            await countdown.close();
        }
    }
});

test("a countdown setting of 0 still counts one second on the page", async () => {
    await changeSettings("main", (settings) => { settings.capture.countdownSecs = 0; });
    const confirmed = [];
    const window = await openWindow(browser, pellix, {
        label: "countdown", route: "#/countdown", width: 220, height: 220,
        beforeLoad: async (page) => {
            await stoppedClock(page);
            // No recording waits: the confirmation is only counted.
            await page.route("**/ipc/confirm_countdown", (route) => {
                confirmed.push(Date.now());
                return route.fulfill({ status: 200, contentType: "application/json", body: "null" });
            });
        },
    });
    try {
        await waitFor(async () => (await secondsShown(window.page)) === "1", "one second");
        await window.page.clock.runFor(999);
        assert.deepEqual([await secondsShown(window.page), confirmed.length], ["1", 0]);
        await window.page.clock.runFor(1);
        await waitFor(() => confirmed.length === 1, "the confirmation");
        window.expectErrors();
    } finally {
        await window.close();
        await changeSettings("main", (settings) => { settings.capture.countdownSecs = 3; });
    }
});

// The real notes window, opened by the back end as the recorder's toggle opens it.
async function openNotes(options = {}) {
    const shown = await invokeAs("main", "toggle_speaker_notes");
    assert.equal(shown, true);
    const notes = await openReal("notes", options);
    await notes.page.waitForSelector("textarea:not([disabled])");
    return {
        ...notes,
        async close() {
            await notes.close();
            assert.equal(await invokeAs("main", "toggle_speaker_notes"), false);
            await windowGone("notes");
        },
    };
}

// The settings changes the page's own event stream hears.
const countSettingsChanges = (page) => page.evaluate(() => new Promise((resolve) => {
    window.settingsChanges = 0;
    const stream = new EventSource("/events");
    stream.onopen = () => resolve();
    stream.onmessage = (message) => {
        const { event, payload } = JSON.parse(message.data);
        if (event === "pellix-event" && payload?.type === "settingsChanged") window.settingsChanges += 1;
    };
}));

test("notes typed for 3 s are saved once, 500 ms after the last key, over what the main window saved meanwhile", async () => {
    await changeSettings("main", (settings) => { settings.speakerNotes = ""; settings.capture.recordMicrophone = false; });
    const shots = shotFolder("chromium-aux-pages");
    // The page's time moves only as the test says: a key every 125 ms of it, however loaded the
    // machine, and the save's pause measured on the same clock.
    const notes = await openNotes({ beforeLoad: (page) => page.clock.install() });
    try {
        const { page } = notes;
        assert.equal(await page.getByText("Notes for you. A screen share or full-screen recording can show this window.").count(), 1);
        assert.equal(await page.getByPlaceholder("Write what you want to say…").count(), 1);
        await countSettingsChanges(page);
        await page.locator("textarea").click();
        await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
        const text = "Hello everyone, welcome.";
        for (const [index, key] of [...text].entries()) {
            await page.keyboard.type(key);
            await page.clock.runFor(125);
            if (index === 12) {
                await changeSettings("main", (settings) => { settings.capture.recordMicrophone = true; });
                await waitFor(() => page.evaluate(() => window.settingsChanges === 1), "the notes to hear main's change", 5000);
            }
        }
        assert.equal(notes.sent("update_settings"), 0, "saved while typing");
        await page.clock.runFor(370);
        await page.waitForTimeout(300);
        assert.equal(notes.sent("update_settings"), 0, "saved before 500 ms had passed");
        await page.clock.runFor(10);
        await waitFor(() => savedSettings().speakerNotes === text, "the notes saved", 5000);
        await page.clock.runFor(2000);
        await page.waitForTimeout(500);
        assert.equal(notes.sent("update_settings"), 1, "saved once");
        assert.equal(savedSettings().capture.recordMicrophone, true, "the main window's change survives");
        // One change from the main window, one from the notes.
        await waitFor(() => page.evaluate(() => window.settingsChanges === 2), "the notes' own change heard", 5000);
        await page.clock.resume();
        for (const scheme of ["light", "dark"]) {
            await page.emulateMedia({ colorScheme: scheme });
            await page.screenshot({ path: path.join(shots, `notes-${scheme}.png`) });
        }
        notes.expectErrors();
    } finally {
        await notes.close();
    }
});

test("the notes' font size: a stored size outside 12–48 is brought inside, and the buttons stop at the ends", async () => {
    const cases = [
        // stored, shown, after "Larger text", after "Smaller text" from there
        ["500", 48, 48, 46],
        ["big", 18, 20, 18],
        [null, 18, 20, 18],
        ["12", 12, 14, 12],
    ];
    for (const [stored, shown, larger, smaller] of cases) {
        const notes = await openNotes({
            beforeLoad: (page) => page.addInitScript((value) => {
                if (value === null) localStorage.removeItem("pellix-notes-size");
                else localStorage.setItem("pellix-notes-size", value);
            }, stored),
        });
        try {
            const { page } = notes;
            const size = () => page.$eval("textarea", (area) => parseFloat(getComputedStyle(area).fontSize));
            const kept = () => page.evaluate(() => localStorage.getItem("pellix-notes-size"));
            assert.equal(await size(), shown, `stored ${stored}`);
            await page.getByRole("button", { name: "Larger text" }).click();
            assert.deepEqual([await size(), await kept()], [larger, String(larger)], `stored ${stored}, larger`);
            await page.getByRole("button", { name: "Smaller text" }).click();
            assert.deepEqual([await size(), await kept()], [smaller, String(smaller)], `stored ${stored}, smaller`);
            notes.expectErrors();
        } finally {
            await notes.close();
        }
    }
});

async function callPrompt(options) {
    await shownWindow("call-prompt").catch((error) => {
        throw new Error(`${error.message}\n${pellix.log()}`);
    });
    return openReal("call-prompt", { beforeLoad: stoppedClock, ...options });
}

test("a call posing as Zoom: the start prompt, its keys and consent, its two minutes, and Ignore", async () => {
    await changeSettings("main", (settings) => { settings.calls.consentAcknowledged = false; });
    const shots = shotFolder("chromium-aux-pages");
    let call = zoomCall(pellix);
    try {
        let prompt = await callPrompt();
        try {
            const { page } = prompt;
            assert.equal(await page.$eval("[data-call-title]", (title) => title.textContent), "Zoom call detected");
            await page.waitForSelector("[data-consent-line]");
            await page.evaluate(() => {
                document.documentElement.style.background = "repeating-conic-gradient(#bbb 0 25%, #fff 0 50%) 0 0 / 20px 20px";
            });
            await page.screenshot({ path: path.join(shots, "call-start.png") });
            const walked = [];
            for (let step = 0; step < 4; step++) {
                await page.keyboard.press("Tab");
                walked.push(await page.evaluate(() => document.activeElement?.type === "checkbox" ? "checkbox" : document.activeElement?.textContent));
            }
            assert.deepEqual(walked, ["checkbox", "Record call", "Record with screen", "Ignore"]);
            await page.keyboard.press("Shift+Tab");
            await page.keyboard.press("Shift+Tab");
            await page.keyboard.press("Shift+Tab");
            await page.keyboard.press("Space");
            await waitFor(() => savedSettings().calls.consentAcknowledged === true, "the consent saved");
            await waitFor(async () => (await page.locator("[data-consent-line]").count()) === 0, "the consent line to go");

            await page.clock.runFor(119_000);
            assert.equal(prompt.sent("dismiss_call_prompt"), 0);
            await page.clock.runFor(1000);
            await windowGone("call-prompt");
            assert.equal(prompt.sent("dismiss_call_prompt"), 1);
            prompt.expectErrors();
        } finally {
            await prompt.close();
        }

        await call.stop();
        call = zoomCall(pellix);
        prompt = await callPrompt();
        try {
            await prompt.page.keyboard.press("Tab");
            assert.equal(await prompt.page.evaluate(() => document.activeElement?.textContent), "Record call", "no consent line once given");
            await prompt.page.getByRole("button", { name: "Ignore" }).click();
            await windowGone("call-prompt");
            assert.equal((await invokeAs("main", "recorder_status")).state, "idle");
            prompt.expectErrors();
        } finally {
            await prompt.close();
        }
    } finally {
        await call.stop();
    }
});

test("a recorded call: audio only, and when it ends the prompt stops it once after 10 s, or leaves it on Keep recording", async () => {
    for (const answer of ["wait", "keep"]) {
        const before = await libraryCount();
        const call = zoomCall(pellix);
        try {
            const start = await callPrompt();
            try {
                await start.page.getByRole("button", { name: "Record call" }).press("Enter");
                await windowGone("call-prompt");
                await waitFor(async () => (await invokeAs("main", "recorder_status")).state === "recording", "the call recording");
                assert.equal((await invokeAs("main", "recorder_status")).kind, "call");
                start.expectErrors();
            } finally {
                await start.close();
            }
            await new Promise((resolve) => setTimeout(resolve, 1500));
            await call.stop();
            const ended = await callPrompt();
            try {
                const { page } = ended;
                assert.equal(ended.real.route.includes("mode=ended"), true, ended.real.route);
                assert.equal(await page.$eval("[data-call-title]", (title) => title.textContent), "Zoom call ended");
                assert.equal(await page.$eval("[data-call-seconds]", (text) => text.textContent), "Saving the recording in 10s.");
                if (answer === "wait") {
                    await page.screenshot({ path: path.join(shotFolder("chromium-aux-pages"), "call-ended.png") });
                    await page.clock.runFor(9000);
                    assert.equal(await page.$eval("[data-call-seconds]", (text) => text.textContent), "Saving the recording in 1s.");
                    assert.equal(ended.sent("stop_recording"), 0);
                    await page.clock.runFor(1000);
                    await windowGone("call-prompt");
                    await page.clock.runFor(5000).catch(() => {});
                    assert.equal(ended.sent("stop_recording"), 1);
                    const hits = await waitFor(async () => {
                        const listed = await invokeAs("main", "search_recordings", { query: "" });
                        return listed.length === before + 1 && listed;
                    }, "the call in the library", 30000);
                    assert.ok(hits.some((hit) => hit.recording.kind === "call"), JSON.stringify(hits.map((hit) => hit.recording.kind)));
                } else {
                    await page.getByRole("button", { name: "Keep recording" }).click();
                    await windowGone("call-prompt");
                    await page.clock.runFor(15000).catch(() => {});
                    assert.equal(ended.sent("stop_recording"), 0);
                    assert.equal((await invokeAs("main", "recorder_status")).state, "recording");
                    await invokeAs("main", "stop_recording");
                    await waitFor(async () => (await libraryCount()) === before + 1, "the kept call saved", 30000);
                }
                ended.expectErrors();
            } finally {
                await ended.close();
            }
        } finally {
            await call.stop();
        }
    }
});

test("Record call while another recording runs: the refusal in the card, the buttons usable again", async () => {
    await changeSettings("main", (settings) => { settings.capture.countdownSecs = 0; });
    await startCountdown();
    await waitFor(async () => (await invokeAs("main", "recorder_status")).state === "recording", "the screen recording");
    // No prompt interrupts a recording, so the page is opened on the route a prompt would have.
    const prompt = await openWindow(browser, pellix, { label: "call-prompt", route: "#/call?app=Zoom&id=us.zoom.xos", width: 360, height: 176 });
    try {
        const { page } = prompt;
        const record = page.getByRole("button", { name: "Record call" });
        await record.click();
        const refusal = page.getByRole("alert");
        await refusal.waitFor();
        assert.match(await refusal.textContent(), /recording/i);
        assert.deepEqual(await page.$$eval("button", (buttons) => buttons.map((button) => [button.textContent, button.disabled])),
            [["Record call", false], ["Record with screen", false], ["Ignore", false]]);
        assert.equal((await invokeAs("main", "recorder_status")).kind, "screen");
        prompt.expectErrors([/status of 400/]);
    } finally {
        await prompt.close();
        await invokeAs("main", "stop_recording");
        await waitFor(async () => (await invokeAs("main", "recorder_status")).state === "idle", "the recording saved", 30000);
        await changeSettings("main", (settings) => { settings.capture.countdownSecs = 3; });
    }
});

// The area picker the back end opens over the seat's display, and a main window hearing its
// "area-selected".
async function openPicker() {
    const display = await mainDisplay();
    await invokeAs("main", "open_area_picker", { display });
    const picker = await openReal("area-picker");
    assert.deepEqual([picker.real.width, picker.real.height], [display.width, display.height]);
    return picker;
}

const hearAreaSelected = (page) => keepEvents(page, "area-selected", "areasSelected");

async function drag(page, from, to) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
    await page.mouse.move(to.x, to.y);
    await page.mouse.up();
}

const boxOf = (page, selector) => page.$eval(selector, (element) => {
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
});

test("the area picker: a drag either way, its label and toolbar, the dimming, and Use this area reaching main and the capture bar", async () => {
    const shots = shotFolder("chromium-aux-pages");
    const main = await openWindow(browser, pellix);
    const picker = await openPicker();
    let bar = null;
    try {
        const { page } = picker;
        await hearAreaSelected(main.page);
        assert.equal(await page.getByText("Drag to select the area to record · Esc to cancel").count(), 1);
        let shown = null;
        for (const [from, to] of [[{ x: 600, y: 400 }, { x: 200, y: 100 }], [{ x: 200, y: 100 }, { x: 600, y: 400 }]]) {
            await drag(page, from, to);
            const now = {
                box: await boxOf(page, "[data-area-box]"),
                label: await page.$eval("[data-area-size]", (label) => label.textContent),
                labelBox: await boxOf(page, "[data-area-size]"),
                toolbar: await boxOf(page, "[data-area-toolbar]"),
            };
            if (shown) assert.deepEqual(now, shown, "the reverse drag");
            shown = now;
        }
        assert.deepEqual(shown.box, { left: 200, top: 100, right: 600, bottom: 400 });
        assert.equal(shown.label, "400 × 300");
        assert.equal(shown.labelBox.top, 72);
        assert.deepEqual([shown.toolbar.right, shown.toolbar.bottom], [600, 448]);

        // Over white: black at 45 % outside, nothing inside, the border white at 90 % (over black).
        await page.evaluate(() => { document.documentElement.style.background = "white"; });
        const light = decodePng(await page.screenshot());
        assert.ok(near(light.pixel(100, 600), [140, 140, 140], 3), `outside: ${light.pixel(100, 600)}`);
        assert.ok(near(light.pixel(400, 250), [255, 255, 255], 1), `inside: ${light.pixel(400, 250)}`);
        await page.evaluate(() => { document.documentElement.style.background = "black"; });
        const dark = decodePng(await page.screenshot());
        assert.ok(near(dark.pixel(201, 250), [230, 230, 230], 3), `border: ${dark.pixel(201, 250)}`);
        await page.evaluate(() => {
            document.documentElement.style.background = "repeating-conic-gradient(#bbb 0 25%, #fff 0 50%) 0 0 / 20px 20px";
        });
        await page.screenshot({ path: path.join(shots, "area-picker.png") });

        // A press on the toolbar starts no drag.
        await page.mouse.move(shown.toolbar.left + 4, shown.toolbar.top + 4);
        await page.mouse.down();
        await page.mouse.move(900, 900);
        await page.mouse.up();
        assert.deepEqual(await boxOf(page, "[data-area-box]"), shown.box);

        // An open capture bar takes the area as its source.
        bar = await openWindow(browser, pellix, { label: "capture-bar", width: 1000, height: 76, route: "#/capture" });
        const area = bar.page.getByRole("button", { name: "Area", exact: true });
        await area.waitFor();
        assert.equal(await area.getAttribute("aria-pressed"), "false");

        await page.getByRole("button", { name: "Use this area" }).click();
        await windowGone("area-picker");
        const heard = await waitFor(() => main.page.evaluate(() => window.areasSelected.at(-1)), "area-selected at main");
        const display = await mainDisplay();
        assert.deepEqual(heard, { displayId: display.id, x: 200, y: 100, width: 400, height: 300 });
        await waitFor(async () => (await area.getAttribute("aria-pressed")) === "true", "the bar in area mode");
        assert.equal(await area.getAttribute("title"), "400 × 300");
        picker.expectErrors();
        main.expectErrors();
        bar.expectErrors();
    } finally {
        await picker.close();
        await main.close();
        await bar?.close();
    }
});

test("the area picker: a box too narrow is refused at the bottom until the next drag; Escape and Enter before a drag", async () => {
    let picker = await openPicker();
    try {
        const { page } = picker;
        await page.keyboard.press("Enter");
        await page.waitForTimeout(300);
        assert.equal(picker.sent("submit_area_selection"), 0, "Enter before a drag");

        await drag(page, { x: 300, y: 300 }, { x: 315, y: 500 });
        assert.equal(await page.locator("[data-area-toolbar]").count(), 0);
        await page.keyboard.press("Enter");
        const message = page.locator("[data-area-message]");
        await message.waitFor();
        assert.equal(await message.textContent(), "invalid input: area is too small");
        const at = await boxOf(page, "[data-area-message]");
        assert.equal(Math.round(picker.real.height - at.bottom), 32);
        assert.equal(Math.round((at.left + at.right) / 2), picker.real.width / 2);
        assert.ok((await listedWindows()).some((window) => window.label === "area-picker" && window.mapped), "the picker stays");
        await drag(page, { x: 300, y: 300 }, { x: 500, y: 500 });
        assert.equal(await message.count(), 0, "the next drag clears the refusal");
        picker.expectErrors([/status of 400/]);
    } finally {
        await picker.close();
    }
    await invokeAs("main", "cancel_area_selection");
    await windowGone("area-picker");

    picker = await openPicker();
    try {
        await picker.page.keyboard.press("Escape");
        await windowGone("area-picker");
        await shownWindow("main");
        assert.equal(picker.sent("cancel_area_selection"), 1);
        picker.expectErrors();
    } finally {
        await picker.close();
    }
});

test("an area picker address without a usable display still draws, and a submission shows the back end's refusal", async () => {
    for (const route of ["#/area", "#/area?display=abc"]) {
        const picker = await openWindow(browser, pellix, { label: "area-picker", route, width: 800, height: 600 });
        try {
            const { page } = picker;
            assert.equal(await page.getByText("Drag to select the area to record · Esc to cancel").count(), 1, route);
            await drag(page, { x: 100, y: 100 }, { x: 300, y: 250 });
            assert.equal(await page.$eval("[data-area-size]", (label) => label.textContent), "200 × 150", route);
            await page.keyboard.press("Enter");
            const message = page.locator("[data-area-message]");
            await message.waitFor();
            assert.ok((await message.textContent()).length > 0, route);
            picker.expectErrors([/status of 400/]);
        } finally {
            await picker.close();
        }
    }
});
