// The main window's frame in Chromium, served by the real `pellix` through its test endpoint:
// which page each address shows, the sidebar's highlight and keys, a recording started and
// stopped through the endpoint, the recovered-recording toast after a killed recording, the
// settings another window saved, and a frame that neither shifts nor scrolls with its page.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { decodePng, near, rgbOf } from "./harness/png.mjs";
import { dataFolder, invokeAs as invokeHarness, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";
import { killedRecording } from "./harness/recordings.mjs";


// pellix with a settings file of its own: onboarding done unless asked, no countdown, no
// transcription of what is recorded.
function startWithSettings(settings = {}, { beforeStart, args } = {}) {
    return startPellix({
        args,
        prepare: async ({ root, home }) => {
            const data = dataFolder(root);
            const recordingsDir = path.join(home, "Videos", "Pellix");
            writeSettings(root, {
                recordingsDir,
                capture: { countdownSecs: 0, recordSystemAudio: false, recordMicrophone: false },
                captions: { autoTranscribe: false },
                onboardingComplete: true,
                ...settings,
            });
            await beforeStart?.({ data, recordingsDir });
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

const sidebarShown = (window) => window.page.waitForSelector("aside nav button");

// What each sidebar entry looks like: its name, whether it is marked current, its label's colour.
const entries = async (window) => (await window.page.$$eval("aside nav button", (buttons) => buttons.map((button) => ({
    label: button.textContent,
    current: button.getAttribute("aria-current") === "page",
    colour: getComputedStyle(button).color,
    weight: getComputedStyle(button).fontWeight,
})))).map((entry) => ({ ...entry, colour: rgbText(entry.colour) }));

// A computed colour as "rgb(r, g, b)", whether the engine wrote it so or as a colour-mix result.
function rgbText(colour) {
    const srgb = /^color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)\)$/.exec(colour);
    return srgb ? `rgb(${srgb.slice(1).map((value) => Math.round(Number(value) * 255)).join(", ")})` : colour;
}

const accent = "rgb(79, 70, 229)";
const muted = "rgb(107, 107, 120)";

// The entries once their colours have eased to where they go (they change with a transition).
async function assertCurrent(window, label) {
    const expected = (entry) => [entry.label, entry.label === label, entry.label === label ? accent : muted, entry.label === label ? "500" : "400"];
    let shown = [];
    await waitFor(async () => {
        shown = await entries(window);
        return shown.every((entry) => JSON.stringify(expected(entry)) === JSON.stringify([entry.label, entry.current, entry.colour, entry.weight]));
    }, `${label} shown as current`, 3000).catch(() => {});
    assert.equal(shown.length, 3);
    for (const entry of shown) {
        const current = entry.label === label;
        assert.deepEqual([entry.label, entry.current, entry.colour, entry.weight],
            [entry.label, current, current ? accent : muted, current ? "500" : "400"], `${entry.label} with ${label} current`);
    }
}

// A page of its own for "main", for a test that must act before the interface loads.
const mainContext = () => browser.newContext({
    viewport: { width: 1120, height: 740 },
    extraHTTPHeaders: { "X-Pellix-Token": pellix.info.token, "X-Pellix-Label": "main" },
});

const invokeAs = (label, command, args) => invokeHarness(pellix, label, command, args);

test("each address shows its window's page: the auxiliary routes as written, anything else the main window", async () => {
    const cases = [
        ["", "main"],
        ["#/", "main"],
        ["#/Capture", "main"],
        ["#/%00", "main"],
        ["#%00", "main"],
        ["#/constructor", "main"],
        ["#capture", "main"],
        ["#/capture?source=window", "capture-bar", { source: "window", transparent: true }],
        ["#/capture", "capture-bar", { source: "display", transparent: true }],
        ["#/countdown", "countdown", { transparent: true }],
        ["#/notes", "notes", { transparent: false }],
    ];
    for (const [route, page, expected] of cases) {
        const window = await openWindow(browser, pellix, { route });
        try {
            const shown = await window.page.evaluate(() => {
                const root = document.getElementById("root").firstElementChild;
                return {
                    page: document.querySelector("aside nav") || document.querySelector("[data-page=starting]") ? "main" : root.dataset.page,
                    source: root.dataset.source,
                    transparent: getComputedStyle(document.body).backgroundColor === "rgba(0, 0, 0, 0)"
                        && getComputedStyle(document.documentElement).backgroundColor === "rgba(0, 0, 0, 0)",
                };
            });
            assert.equal(shown.page, page, `${route || "index.html"}`);
            if (expected?.source) assert.equal(shown.source, expected.source, route);
            if (expected) assert.equal(shown.transparent, expected.transparent, `${route} transparent`);
            window.expectErrors();
        } finally {
            await window.close();
        }
    }
});

test("while the settings have not come, the main window is a blank area that moves the window", async () => {
    const context = await mainContext();
    try {
        const page = await context.newPage();
        await page.route("**/ipc/get_settings", () => {});
        await page.goto(new URL("index.html", pellix.info.url).href);
        await page.waitForSelector("[data-page=starting]");
        await page.waitForTimeout(1500);
        const shown = await page.evaluate(() => {
            const root = document.getElementById("root");
            const area = root.firstElementChild;
            return { children: root.childElementCount, inside: area.childElementCount, drag: area.hasAttribute("data-pellix-drag-region"),
                height: area.getBoundingClientRect().height, text: document.body.innerText.trim() };
        });
        assert.deepEqual(shown, { children: 1, inside: 0, drag: true, height: 740, text: "" });
    } finally {
        await context.close();
    }
});

test("the sidebar highlights the page shown, and moves the page area alone", async () => {
    const window = await openWindow(browser, pellix);
    try {
        await sidebarShown(window);
        await assertCurrent(window, "Record");
        for (const label of ["Library", "Settings", "Record"]) {
            await window.page.getByRole("button", { name: label, exact: true }).click();
            await assertCurrent(window, label);
            const page = { Record: "recorder", Library: "library", Settings: "settings" }[label];
            assert.equal(await window.page.$eval("[data-page-area]", (area) => area.firstElementChild.dataset.page), page);
        }
        assert.equal(await window.page.getByRole("img", { name: "Pellix" }).count(), 1);
        assert.equal(await window.page.getByText("Recordings stay on this computer.").count(), 1);

        // A page taller than the window scrolls in its area; the sidebar stays where it is.
        const box = () => window.page.$eval("aside", (aside) => JSON.stringify(aside.getBoundingClientRect()));
        const still = await box();
        const scrolled = await window.page.evaluate(() => {
            const area = document.querySelector("[data-page-area]");
            const tall = document.createElement("div");
            tall.style.height = "4000px";
            area.append(tall);
            area.scrollTop = 1500;
            return { area: area.scrollTop, document: document.scrollingElement.scrollTop };
        });
        assert.deepEqual(scrolled, { area: 1500, document: 0 });
        await window.page.mouse.move(700, 400);
        await window.page.mouse.wheel(0, 600);
        await waitFor(() => window.page.$eval("[data-page-area]", (area) => area.scrollTop === 2100), "the wheel's scroll");
        assert.equal(await box(), still);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("from the first frame to idle the main window shifts by less than 0.02", async () => {
    const context = await mainContext();
    try {
        const page = await context.newPage();
        await page.addInitScript(() => {
            window.__shift = 0;
            new PerformanceObserver((list) => {
                for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.__shift += entry.value;
            }).observe({ type: "layout-shift", buffered: true });
        });
        await page.goto(new URL("index.html", pellix.info.url).href);
        await page.waitForSelector("aside nav button");
        await page.waitForTimeout(1500);
        const shift = await page.evaluate(() => window.__shift);
        assert.ok(shift < 0.02, `layout shift ${shift}`);
    } finally {
        await context.close();
    }
});

// The pixel 3 px left of a button's middle: inside its focus ring, if it shows one.
async function ringPixel(window, button, file) {
    const box = await button.boundingBox();
    const picture = decodePng(await window.page.screenshot({ path: file }));
    return picture.pixel(Math.round(box.x - 3), Math.round(box.y + box.height / 2));
}

test("the keyboard walks the sidebar with an accent ring, Enter opens an entry, and a click shows no ring", async () => {
    const shots = shotFolder("chromium-frame");
    const window = await openWindow(browser, pellix);
    try {
        await sidebarShown(window);
        const focusedName = () => window.page.evaluate(() => document.activeElement?.textContent ?? null);
        const walked = [];
        for (let step = 0; step < 3; step++) {
            await window.page.keyboard.press("Tab");
            walked.push(await focusedName());
            const button = window.page.getByRole("button", { name: walked.at(-1), exact: true });
            const pixel = await ringPixel(window, button, path.join(shots, `focus-${step}.png`));
            assert.ok(near(pixel, rgbOf("#4f46e5"), 6), `${walked.at(-1)}: ${pixel} is no accent ring`);
        }
        assert.deepEqual(walked, ["Record", "Library", "Settings"]);
        await window.page.keyboard.press("Enter");
        await waitFor(async () => (await entries(window)).find((entry) => entry.label === "Settings").current, "Settings current");

        const library = window.page.getByRole("button", { name: "Library", exact: true });
        await library.click();
        await waitFor(async () => (await entries(window)).find((entry) => entry.label === "Library").current, "Library current");
        const pixel = await ringPixel(window, library, path.join(shots, "clicked.png"));
        assert.ok(!near(pixel, rgbOf("#4f46e5"), 40), `a ring after a click: ${pixel}`);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("a recording started and stopped through the endpoint opens its page, with the toast the keyboard can dismiss", async () => {
    const shots = shotFolder("chromium-frame");
    // The page's clock runs as the real one until the toast shows, then stops, so the toast
    // waits for the keyboard however slowly the pictures are taken.
    const window = await openWindow(browser, pellix, { beforeLoad: (page) => page.clock.install() });
    try {
        await sidebarShown(window);
        const targets = await invokeAs("capture-bar", "list_capture_targets");
        const display = targets.displays.find((shown) => shown.isMain) ?? targets.displays[0];
        assert.ok(display, "a display to record");
        await invokeAs("capture-bar", "start_recording", {
            request: {
                source: { type: "display", displayId: display.id }, systemAudio: false, microphone: false, audioApp: null,
                title: null, hideCursor: false, camera: null, recordShortcuts: false, hideDesktopIcons: false,
            },
        });
        await waitFor(async () => (await invokeAs("capture-bar", "recorder_status")).state === "recording", "the recording to run");
        await new Promise((resolve) => setTimeout(resolve, 1200));
        await invokeAs("capture-bar", "stop_recording");

        const toast = window.page.getByRole("status").filter({ hasText: "Recording saved." });
        await toast.waitFor({ timeout: 30000 });
        await window.page.clock.pauseAt(await window.page.evaluate(() => Date.now() + 1000));
        // The recording's page shows once its record has come.
        await window.page.waitForSelector("[data-page-area] > [data-page=recording]");
        await assertCurrent(window, "Library");
        for (const scheme of ["light", "dark"]) {
            await window.page.emulateMedia({ colorScheme: scheme });
            await window.page.screenshot({ path: path.join(shots, `recording-saved-${scheme}.png`) });
        }
        await window.page.emulateMedia({ colorScheme: "light" });

        // The sidebar first, then the recording page's own controls, then the toast.
        const walked = [];
        for (let step = 0; step < 40 && walked.at(-1) !== "Dismiss"; step++) {
            await window.page.keyboard.press("Tab");
            walked.push(await window.page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent));
        }
        assert.deepEqual(walked.slice(0, 4), ["Record", "Library", "Settings", "Back to library"]);
        assert.equal(walked.at(-1), "Dismiss", walked.join(", "));
        await window.page.keyboard.press("Enter");
        await waitFor(async () => (await toast.count()) === 0, "the toast to go");
        await window.page.clock.resume();
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("settings another window saves are what the main window saves on top of", async () => {
    const fresh = await startWithSettings({ onboardingComplete: false });
    try {
        const window = await openWindow(browser, fresh);
        try {
            const continueButton = window.page.getByRole("button", { name: "Continue", exact: true });
            await continueButton.waitFor();
            assert.equal(await window.page.locator("aside").count(), 0, "no sidebar before onboarding");
            const settingsFile = path.join(dataFolder(fresh.root), "settings.json");

            const reread = window.page.waitForRequest((request) => request.url().endsWith("/ipc/get_settings"));
            const post = async (command, args) => {
                const answer = await fresh.request(`/ipc/${command}`, {
                    method: "POST", headers: { "Content-Type": "application/json", "X-Pellix-Label": "notes" }, body: JSON.stringify(args),
                });
                assert.equal(answer.status, 200);
                return answer.json();
            };
            const settings = await post("get_settings", {});
            await post("update_settings", { settings: { ...settings, speakerNotes: "Say hello first." } });
            await reread;
            await window.page.waitForTimeout(200);

            await continueButton.click();
            await window.page.waitForSelector("aside nav button");
            const saved = await waitFor(() => {
                const written = JSON.parse(fs.readFileSync(settingsFile, "utf8"));
                return written.onboardingComplete === true && written;
            }, "the gate's save");
            assert.equal(saved.speakerNotes, "Say hello first.");
            window.expectErrors();
        } finally {
            await window.close();
        }
    } finally {
        await fresh.stop();
    }
});

test("a recording killed mid-way is recovered at the next start, and the main window says so once", async () => {
    const recovered = await startWithSettings({}, {
        // The shell's own main window would take the recovered titles if its page asked first.
        args: ["--test-blank-views"],
        beforeStart: ({ data, recordingsDir }) => killedRecording({ data, recordingsDir, title: "Demo" }),
    });
    try {
        const window = await openWindow(browser, recovered);
        try {
            const toast = window.page.getByRole("status");
            await toast.filter({ hasText: "Pellix closed unexpectedly." }).waitFor();
            assert.deepEqual(await toast.allTextContents(), ["Pellix closed unexpectedly. “Demo” was recovered and is in your library."]);
            const shots = shotFolder("chromium-frame");
            for (const scheme of ["light", "dark"]) {
                await window.page.emulateMedia({ colorScheme: scheme });
                await window.page.screenshot({ path: path.join(shots, `recovered-${scheme}.png`) });
            }
            await window.page.reload();
            await sidebarShown(window);
            await window.page.waitForTimeout(1500);
            assert.equal(await toast.count(), 0, "the toast came back after a reload");
            window.expectErrors();
        } finally {
            await window.close();
        }
    } finally {
        await recovered.stop();
    }
});
