// The onboarding and settings pages in Chromium against the real `pellix` on a test seat: the
// permission list of a fresh home and of one without an audio server, the way on into the
// sidebar, every control of the settings page landing in settings.json, the languages, a save
// the disk refuses, a setting another window saved, the update card of a build without a
// feed, the feedback pages and the log folder through a test xdg-open, the keyboard, and a
// page that does not shift as its answers arrive.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";

import { dataFolder, invokeAs, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";
import { killedRecording } from "./harness/recordings.mjs";

let browser;
let tools;

// A stand-in xdg-open, first on PATH: it writes each call's arguments, one line a call, to
// "opened.txt" beside the instance's home.
before(async () => {
    tools = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-settings-tools-"));
    const opener = path.join(tools, "xdg-open");
    fs.writeFileSync(opener, '#!/bin/sh\nprintf "%s\\n" "$*" >> "$HOME/../opened.txt"\n');
    fs.chmodSync(opener, 0o755);
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    fs.rmSync(tools, { recursive: true, force: true });
});

function start({ settings, env = {}, prepare, args } = {}) {
    let opened;
    return startPellix({
        args,
        extraPath: tools,
        env,
        prepare: async (where) => {
            opened = path.join(where.root, "opened.txt");
            if (settings) writeSettings(where.root, { recordingsDir: path.join(where.home, "Videos", "Pellix"), ...settings });
            await prepare?.(where);
        },
    }).then((pellix) => Object.assign(pellix, {
        opened: () => (fs.existsSync(opened) ? fs.readFileSync(opened, "utf8").split("\n").filter(Boolean) : []),
    }));
}

const settingsFile = (pellix) => path.join(dataFolder(pellix.root), "settings.json");
const saved = (pellix) => JSON.parse(fs.readFileSync(settingsFile(pellix), "utf8"));
const readied = { onboardingComplete: true, capture: { countdownSecs: 0, recordSystemAudio: false, recordMicrophone: false }, captions: { autoTranscribe: false } };

// Each permission row as the page shows it: kind, title, badge, reason, what is on its right.
const permissionRows = (window) => window.page.$$eval("[data-permission]", (rows) => rows.map((row) => {
    const [title, badge] = [...row.querySelectorAll("p:first-child span")].map((span) => span.textContent);
    return {
        kind: row.dataset.permission, title, badge,
        reason: row.querySelector("p.text-xs").textContent,
        right: row.querySelector(":scope > div > div:last-child").textContent,
    };
}));

// The whole page in light and dark: the window made as tall as what its scrolling area holds.
async function shoot(window, folder, name) {
    const shots = shotFolder(folder);
    const size = window.page.viewportSize();
    const height = await window.page.evaluate(() => (document.querySelector("[data-page-area]") ?? document.querySelector("[data-page=onboarding]")).scrollHeight);
    await window.page.setViewportSize({ width: size.width, height: Math.max(size.height, height) });
    for (const scheme of ["light", "dark"]) {
        await window.page.emulateMedia({ colorScheme: scheme });
        await window.page.waitForTimeout(400);
        await window.page.screenshot({ path: path.join(shots, `${name}-${scheme}.png`) });
    }
    await window.page.emulateMedia({ colorScheme: "light" });
    await window.page.setViewportSize(size);
}

test("a fresh home starts on onboarding: the seven permissions, their states, and the hint for a camera there is not", async () => {
    const pellix = await start();
    try {
        const window = await openWindow(browser, pellix);
        try {
            await window.page.getByRole("heading", { name: "Welcome to Pellix" }).waitFor();
            await window.page.getByText("Pellix records your screen, both sides of your calls (even on headphones) and captions them on this computer. Nothing is uploaded. Allow the permissions below to get started.", { exact: true }).waitFor();
            assert.equal(await window.page.locator("aside").count(), 0, "a sidebar on onboarding");
            await waitFor(async () => (await permissionRows(window)).length === 7, "the permission list");
            const rows = await permissionRows(window);
            assert.deepEqual(rows.map(({ kind, title, badge, reason }) => [kind, title, badge, reason]), [
                ["screenRecording", "Screen Recording", "Required", "Capture your display, a window or an area."],
                ["microphone", "Microphone", "Required", "Record your voice next to the screen or call audio."],
                ["audioCapture", "App Audio", "Optional", "Record what Slack and other apps play, so both sides of a call are captured on headphones."],
                ["camera", "Camera", "Optional", "Add a webcam bubble to your recordings."],
                ["speechRecognition", "Speech Recognition", "Optional", "Transcribe and caption recordings on this computer."],
                ["accessibility", "Accessibility", "Optional", "Follow clicks for auto-zoom and the smooth cursor."],
                ["inputMonitoring", "Input Monitoring", "Optional", "Show the keyboard shortcuts you press."],
            ]);
            const right = Object.fromEntries(rows.map((row) => [row.kind, row.right]));
            assert.equal(right.screenRecording, "Allowed");
            assert.equal(right.microphone, "Allowed");
            assert.equal(right.audioCapture, "Asked on first call recording");
            assert.equal(right.camera, "Allow");
            assert.equal(await window.page.getByText("macOS may ask you to quit and reopen Pellix.", { exact: false }).count(), 0);
            assert.equal(await window.page.getByText("development copy", { exact: false }).count(), 0);

            const camera = window.page.locator("[data-permission=camera]");
            await shoot(window, "chromium-onboarding", "onboarding");
            await camera.getByRole("button", { name: "Allow", exact: true }).click();
            const how = camera.getByRole("button", { name: "How to allow", exact: true });
            await how.waitFor();
            assert.equal((await permissionRows(window)).find((row) => row.kind === "camera").right, "How to allow", "the camera is still not allowed");
            const listed = await invokeAs(pellix, "main", "list_permissions");
            assert.equal(listed.find((entry) => entry.kind === "camera").state, "notDetermined");
            await how.click();
            await camera.getByRole("note").filter({ hasText: "shows up as a video device" }).waitFor();
            assert.equal(await how.getAttribute("aria-expanded"), "true");
            await shoot(window, "chromium-onboarding", "onboarding-hint");

            assert.equal(await window.page.getByRole("button", { name: "Continue", exact: true }).isEnabled(), true);
            assert.equal(await window.page.getByRole("button", { name: "Skip for now" }).count(), 0);
            window.expectErrors();
        } finally {
            await window.close();
        }
    } finally {
        await pellix.stop();
    }
});

test("without an audio server the microphone holds Continue back; Skip for now saves the flag, and the next start has the sidebar", async () => {
    const pellix = await start({
        env: { PULSE_SERVER: "unix:/nonexistent/pellix-no-server" },
        // The shell's own main window would take the recovered titles if its page asked first.
        args: ["--test-blank-views"],
        settings: { capture: { countdownSecs: 0 }, captions: { autoTranscribe: false } },
        prepare: ({ root, home }) => killedRecording({ data: dataFolder(root), recordingsDir: path.join(home, "Videos", "Pellix"), title: "Demo" }),
    });
    let settingsAfter;
    try {
        const window = await openWindow(browser, pellix);
        try {
            // The toast first: it goes after a few seconds.
            await window.page.getByRole("status").filter({ hasText: "“Demo” was recovered" }).waitFor();
            await window.page.getByRole("heading", { name: "Welcome to Pellix" }).waitFor();
            await waitFor(async () => (await permissionRows(window)).length === 7, "the permission list");
            const microphone = (await permissionRows(window)).find((row) => row.kind === "microphone");
            assert.notEqual(microphone.right, "Allowed");
            assert.equal(await window.page.getByRole("button", { name: "Continue", exact: true }).isDisabled(), true);
            const skip = window.page.getByRole("button", { name: "Skip for now" });
            await skip.click();
            await window.page.waitForSelector("aside nav button");
            await window.page.waitForSelector("[data-page=recorder] h1");
            assert.equal(saved(pellix).onboardingComplete, true);
            settingsAfter = fs.readFileSync(settingsFile(pellix), "utf8");
            window.expectErrors();
        } finally {
            await window.close();
        }
    } finally {
        await pellix.stop();
    }

    const next = await start({ prepare: ({ root }) => {
        fs.mkdirSync(dataFolder(root), { recursive: true });
        fs.writeFileSync(path.join(dataFolder(root), "settings.json"), settingsAfter);
    } });
    try {
        const window = await openWindow(browser, next);
        try {
            await window.page.waitForSelector("aside nav button");
            assert.equal(await window.page.locator("[data-page=onboarding]").count(), 0);
            window.expectErrors();
        } finally {
            await window.close();
        }
    } finally {
        await next.stop();
    }
});

test("a refused save of the onboarding flag keeps the page, with the message", async () => {
    const pellix = await start({ settings: { captions: { autoTranscribe: false } } });
    try {
        const window = await openWindow(browser, pellix);
        try {
            const proceed = window.page.getByRole("button", { name: "Continue", exact: true });
            await waitFor(() => proceed.isEnabled(), "Continue to be enabled");
            fs.rmSync(settingsFile(pellix));
            fs.mkdirSync(settingsFile(pellix));
            await proceed.click();
            await window.page.getByRole("alert").filter({ hasText: "storage error: saving settings" }).waitFor();
            assert.equal(await window.page.locator("[data-page=onboarding]").count(), 1);
            assert.equal(await window.page.locator("aside").count(), 0);
            window.expectErrors([/Failed to load resource/]);
        } finally {
            await window.close();
        }
    } finally {
        await pellix.stop();
    }
});

async function settingsPage(pellix, options = {}) {
    const window = await openWindow(browser, pellix, options);
    await window.page.getByRole("button", { name: "Settings" }).click();
    await window.page.getByRole("heading", { name: "Settings", level: 1 }).waitFor();
    return window;
}

// The settings page of a pellix started with `options` (see `start`), for `body(window, pellix)`.
async function onSettingsPage(options, body) {
    const pellix = await start(options);
    try {
        const window = await settingsPage(pellix);
        try {
            await body(window, pellix);
        } finally {
            await window.close();
        }
    } finally {
        await pellix.stop();
    }
}

const control = (window, role, name) => window.page.getByRole(role, { name, exact: true });
const valueAt = (object, key) => key.split(".").reduce((value, part) => value?.[part], object);

test("every control of the settings page lands in settings.json, both ways", async () => {
    // No hideDesktopIcons in the file: the switch shows on.
    await onSettingsPage({ settings: readied }, async (window, pellix) => {
        assert.equal(await control(window, "switch", "Hide desktop icons").getAttribute("aria-checked"), "true");
        const selects = [
            ["Frame rate", "60 fps", "capture.fps", 60],
            ["Frame rate", "30 fps", "capture.fps", 30],
            ["Countdown", "Off", "capture.countdownSecs", 0],
            ["Countdown", "3s", "capture.countdownSecs", 3],
            ["Countdown", "5s", "capture.countdownSecs", 5],
            ["Countdown", "10s", "capture.countdownSecs", 10],
        ];
        for (const [name, label, key, value] of selects) {
            await control(window, "combobox", name).selectOption({ label });
            await waitFor(() => valueAt(saved(pellix), key) === value, `${key} = ${value}`);
        }
        const switches = [
            ["Smooth cursor and auto-zoom", "capture.hideCursor"],
            ["Show keyboard shortcuts", "capture.recordShortcuts"],
            ["Hide desktop icons", "capture.hideDesktopIcons"],
            ["Remove speaker echo", "capture.echoCancellation"],
            ["Detect calls", "calls.detectSlackCalls"],
            ["Acknowledge recording consent", "calls.consentAcknowledged"],
            ["Transcribe automatically", "captions.autoTranscribe"],
            ["Install updates automatically", "updates.autoInstall"],
        ];
        for (const [name, key] of switches) {
            const toggle = control(window, "switch", name);
            for (let round = 0; round < 2; round++) {
                const before = (await toggle.getAttribute("aria-checked")) === "true";
                await toggle.click();
                await waitFor(() => valueAt(saved(pellix), key) === !before, `${key} = ${!before}`);
                assert.equal(await toggle.getAttribute("aria-checked"), String(!before), name);
            }
        }
        window.expectErrors();
    });
});

test("the languages: en-US installed and ready, Spanish and Catalan to add, chips that add and remove", async () => {
    await onSettingsPage({ settings: { ...readied, captions: { autoTranscribe: false, sourceLocale: "en-US", translateTo: [] } } }, async (window, pellix) => {
        const spoken = control(window, "combobox", "Spoken language");
        await waitFor(async () => (await spoken.locator("option").allTextContents()).some((text) => text.endsWith(" ✓")), "the installed mark");
        const chosen = await spoken.evaluate((select) => select.selectedOptions[0].textContent);
        assert.ok(chosen.endsWith(" ✓"), chosen);
        await window.page.getByText("Ready to use offline.", { exact: true }).waitFor();
        const add = control(window, "combobox", "Also translate captions to");
        await waitFor(async () => (await add.locator("option").count()) > 1, "the translation languages");
        const offered = await add.locator("option").allTextContents();
        assert.equal(offered[0], "Add language…");
        assert.ok(offered.includes("Spanish") && offered.includes("Catalan"), offered.join(", "));
        assert.ok(!offered.some((text) => text.includes("English")), offered.join(", "));

        await add.selectOption({ label: "Spanish" });
        await waitFor(() => JSON.stringify(saved(pellix).captions.translateTo) === '["es"]', 'translateTo ["es"]');
        await window.page.locator("[data-language-chip=es]").filter({ hasText: "Spanish" }).waitFor();
        assert.equal(await add.inputValue(), "", "the drop-down shows Add language… again");
        assert.ok(!(await add.locator("option").allTextContents()).includes("Spanish"), "Spanish offered twice");
        await shoot(window, "chromium-settings", "settings");
        await control(window, "button", "Remove Spanish").click();
        await waitFor(() => JSON.stringify(saved(pellix).captions.translateTo) === "[]", "translateTo []");
        assert.equal(await window.page.locator("[data-language-chip]").count(), 0);
        window.expectErrors();
    });
});

test("a save the disk refuses snaps the control back and says so at the top until a save succeeds", async () => {
    await onSettingsPage({ settings: readied }, async (window, pellix) => {
        const echo = control(window, "switch", "Remove speaker echo");
        const before = await echo.getAttribute("aria-checked");
        const file = settingsFile(pellix);
        const kept = fs.readFileSync(file);
        fs.rmSync(file);
        fs.mkdirSync(file);
        await echo.click();
        const message = window.page.getByRole("alert").filter({ hasText: "storage error: saving settings: " });
        await message.waitFor();
        assert.equal(await echo.getAttribute("aria-checked"), before, "the switch snapped back");
        await control(window, "combobox", "Countdown").selectOption({ label: "5s" });
        await waitFor(async () => (await control(window, "combobox", "Countdown").inputValue()) === "0", "the countdown to snap back");
        assert.equal(await message.count(), 1, "the message went after another refusal");
        await shoot(window, "chromium-settings", "settings-refused");

        fs.rmdirSync(file);
        fs.writeFileSync(file, kept);
        await echo.click();
        await waitFor(() => saved(pellix).capture.echoCancellation === (before !== "true"), "the save after the fault");
        await waitFor(async () => (await message.count()) === 0, "the message to go");
        window.expectErrors([/Failed to load resource/]);
    });
});

test("failing answers: languages unknown, nothing to add, and a refused permission request under the list", async () => {
    const pellix = await start({ settings: readied });
    try {
        const window = await openWindow(browser, pellix);
        try {
            const page = window.page;
            const refuse = (message) => (route) => route.fulfill({ status: 400, contentType: "application/json", body: JSON.stringify({ message }) });
            await page.route("**/ipc/speech_languages", refuse("no speech models"));
            await page.route("**/ipc/translation_languages", refuse("apertium is missing"));
            await page.route("**/ipc/request_permission", refuse("the camera could not be asked"));
            await page.getByRole("button", { name: "Settings" }).click();
            const spoken = control(window, "combobox", "Spoken language");
            await spoken.waitFor();
            await page.waitForTimeout(1000);
            assert.deepEqual(await spoken.locator("option").evaluateAll((options) => options.map((option) => option.value)), ["en-US"]);
            await page.getByText("Ready to use offline.", { exact: true }).waitFor();
            assert.deepEqual(await control(window, "combobox", "Also translate captions to").locator("option").allTextContents(), ["Add language…"]);

            const camera = page.locator("[data-permission=camera]");
            const reread = page.waitForRequest((request) => request.url().endsWith("/ipc/list_permissions"));
            await camera.getByRole("button", { name: "Allow", exact: true }).click();
            await reread;
            await page.getByRole("alert").filter({ hasText: "the camera could not be asked" }).waitFor();
            await camera.getByRole("button", { name: "How to allow", exact: true }).waitFor();
            window.expectErrors([/Failed to load resource/]);
        } finally {
            await window.close();
        }
    } finally {
        await pellix.stop();
    }
});

test("a setting the capture bar saved meanwhile survives the next change here", async () => {
    await onSettingsPage({ settings: readied }, async (window, pellix) => {
        const reread = window.page.waitForRequest((request) => request.url().endsWith("/ipc/get_settings"));
        const current = await invokeAs(pellix, "capture-bar", "get_settings");
        await invokeAs(pellix, "capture-bar", "update_settings", { settings: { ...current, capture: { ...current.capture, recordMicrophone: true } } });
        await reread;
        await window.page.waitForTimeout(200);
        await control(window, "switch", "Detect calls").click();
        await waitFor(() => saved(pellix).calls.detectSlackCalls === !current.calls.detectSlackCalls, "the page's change");
        assert.equal(saved(pellix).capture.recordMicrophone, true, "the capture bar's change was lost");
        window.expectErrors();
    });
});

test("updates, feedback, logs and the footer of a build without a feed", async () => {
    await onSettingsPage({ settings: readied }, async (window, pellix) => {
        await window.page.locator("[data-update-text]").filter({ hasText: "This build doesn't check for updates." }).waitFor();
        assert.equal(await control(window, "button", "Check now").isDisabled(), true);

        const footer = await window.page.locator("footer span").textContent();
        assert.match(footer, /^Pellix 0\.1\.3 · PellixBridge 0\.1\.0 on Linux/);
        await window.page.getByText("Opens a short form on pellix.app. Your recordings are never sent.", { exact: true }).waitFor();
        for (const [button, page] of [["Request", "feature"], ["Send feedback", "feedback"], ["Review", "review"]]) {
            await control(window, "button", button).click();
            const address = `https://pellix.app/feedback?type=${page}&v=0.1.3`;
            await waitFor(() => pellix.opened().includes(address), address);
        }
        await control(window, "button", "Show logs").click();
        const logs = path.join(pellix.root, "state", "Pellix");
        await waitFor(() => pellix.opened().some((line) => line.replace(/\/$/, "") === logs), `the log folder in ${pellix.opened().join(" | ")}`);
        await control(window, "button", "Show in file manager").click();
        const recordings = path.join(pellix.home, "Videos", "Pellix");
        await waitFor(() => pellix.opened().some((line) => line.replace(/\/$/, "") === recordings), `the recordings folder in ${pellix.opened().join(" | ")}`);
        window.expectErrors();
    });
});

test("the keyboard visits every control in order with a ring, Space toggles a switch, arrows choose", async () => {
    await onSettingsPage({ settings: readied }, async (window, pellix) => {
        const page = window.page;
        await control(window, "combobox", "Spoken language").locator("option").first().waitFor({ state: "attached" });
        const expected = await page.$$eval("[data-page=settings] :is(button, select, a[href], input)", (elements) =>
            elements.filter((element) => !element.disabled).map((element) => element.getAttribute("aria-label") || element.textContent));
        await page.locator("[data-page=settings] h1").click();
        const visited = [];
        for (let step = 0; step < expected.length; step++) {
            await page.keyboard.press("Tab");
            visited.push(await page.evaluate(() => {
                const element = document.activeElement;
                const ring = getComputedStyle(element).boxShadow;
                return { name: element.getAttribute("aria-label") || element.textContent, ring: element.matches(":focus-visible") && ring !== "none" };
            }));
        }
        assert.deepEqual(visited.map((entry) => entry.name), expected);
        assert.deepEqual(visited.filter((entry) => !entry.ring).map((entry) => entry.name), [], "controls without a focus ring");

        const shortcuts = control(window, "switch", "Show keyboard shortcuts");
        const before = await shortcuts.getAttribute("aria-checked");
        await shortcuts.focus();
        await page.keyboard.press("Space");
        await waitFor(async () => (await shortcuts.getAttribute("aria-checked")) !== before, "Space to toggle");
        await waitFor(() => String(saved(pellix).capture.recordShortcuts) !== before, "the toggle saved");

        const fps = control(window, "combobox", "Frame rate");
        const first = await fps.inputValue();
        await fps.focus();
        await page.keyboard.press(first === "30" ? "ArrowDown" : "ArrowUp");
        await waitFor(async () => (await fps.inputValue()) !== first, "the arrow to choose");
        await waitFor(() => String(saved(pellix).capture.fps) !== first, "the frame rate saved");
        window.expectErrors();
    });
});

test("the settings page hardly shifts as the languages and the update status arrive late", async () => {
    const pellix = await start({ settings: readied });
    try {
        const window = await openWindow(browser, pellix);
        try {
            const page = window.page;
            for (const command of ["speech_languages", "translation_languages", "update_status"]) {
                await page.route(`**/ipc/${command}`, async (route) => {
                    await new Promise((resolve) => setTimeout(resolve, 1500));
                    await route.continue();
                });
            }
            await page.waitForSelector("aside nav button");
            await page.evaluate(() => {
                window.shifts = [];
                new PerformanceObserver((list) => { for (const entry of list.getEntries()) window.shifts.push(entry.value); })
                    .observe({ type: "layout-shift" });
            });
            const requests = ["speech_languages", "translation_languages", "update_status"].map((command) =>
                page.waitForResponse((response) => response.url().endsWith(`/ipc/${command}`)));
            await page.getByRole("button", { name: "Settings" }).click();
            await page.getByRole("heading", { name: "Settings", level: 1 }).waitFor();
            await Promise.all(requests);
            await page.waitForTimeout(500);
            const total = await page.evaluate(() => window.shifts.reduce((sum, value) => sum + value, 0));
            console.log(`# layout shift as the answers arrived: ${total.toFixed(4)}`);
            assert.ok(total < 0.02, `layout shift ${total}`);
            // The measure sees a shift when there is one: a block pushed in above the cards.
            await page.evaluate(() => {
                const block = document.createElement("div");
                block.style.height = "200px";
                document.querySelector("[data-page=settings] > div").prepend(block);
            });
            await waitFor(() => page.evaluate((before) => window.shifts.reduce((sum, value) => sum + value, 0) > before + 0.02, total),
                "the planted shift to be measured", 5000);
            window.expectErrors();
        } finally {
            await window.close();
        }
    } finally {
        await pellix.stop();
    }
});

// A release of `version` for the updater: a package whose pellix only says it started, made
// bulky so that its download takes a few seconds, signed with a fresh minisign key; and an HTTPS
// feed on 127.0.0.1 (a fresh openssl certificate) that names it and sends the package slowly.
async function releaseServer(folder, version) {
    const run = (program, args) => execFileSync(program, args, { cwd: folder, stdio: ["ignore", "pipe", "pipe"] });
    fs.mkdirSync(path.join(folder, "package", "bin"), { recursive: true });
    fs.writeFileSync(path.join(folder, "package", "bin", "pellix"), "#!/bin/sh\necho started\n", { mode: 0o755 });
    fs.mkdirSync(path.join(folder, "package", "share"));
    fs.writeFileSync(path.join(folder, "package", "share", "padding.bin"), Buffer.alloc(3 * 1024 * 1024, 7));
    run("tar", ["-cf", "pellix.tar", "-C", "package", "bin", "share"]);
    run("minisign", ["-G", "-W", "-p", "release.pub", "-s", "release.key"]);
    run("minisign", ["-S", "-s", "release.key", "-m", "pellix.tar", "-x", "pellix.tar.minisig", "-t", `version:${version}`]);
    run("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", "feed.key", "-out", "feed.crt"]);
    const pack = fs.readFileSync(path.join(folder, "pellix.tar"));
    const signature = fs.readFileSync(path.join(folder, "pellix.tar.minisig"), "utf8");
    let address;
    const server = https.createServer({ key: fs.readFileSync(path.join(folder, "feed.key")), cert: fs.readFileSync(path.join(folder, "feed.crt")) },
        (request, response) => {
            if (request.url === "/latest.json") {
                response.setHeader("Content-Type", "application/json");
                response.end(JSON.stringify({ version, notes: `Notes for ${version}`, pubDate: "2026-12-01T00:00:00Z",
                    platforms: { "linux-x86_64": { url: `${address}/pellix.tar`, signature } } }));
                return;
            }
            if (request.url !== "/pellix.tar") {
                response.statusCode = 404;
                response.end();
                return;
            }
            response.setHeader("Content-Length", String(pack.length));
            let sent = 0;
            const timer = setInterval(() => {
                const piece = pack.subarray(sent, sent + 128 * 1024);
                sent += piece.length;
                if (sent >= pack.length) {
                    clearInterval(timer);
                    response.end(piece);
                } else {
                    response.write(piece);
                }
            }, 150);
            response.on("close", () => clearInterval(timer));
        });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    address = `https://127.0.0.1:${server.address().port}`;
    return {
        env: {
            PELLIX_UPDATE_FEED_URL: `${address}/latest.json`,
            PELLIX_UPDATE_PUBKEY: fs.readFileSync(path.join(folder, "release.pub")).toString("base64"),
            PELLIX_UPDATE_CA_FILE: path.join(folder, "feed.crt"),
        },
        close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
    };
}

// pellix as the updater installs it: <root>/versions/<version>/bin/pellix.
function installedShell(folder) {
    const bin = path.join(folder, "install", "versions", "0.1.3", "bin");
    fs.mkdirSync(bin, { recursive: true });
    const shell = path.join(bin, "pellix");
    try {
        fs.linkSync(process.env.PELLIX_SHELL, shell);
    } catch {
        fs.copyFileSync(process.env.PELLIX_SHELL, shell);
        fs.chmodSync(shell, 0o755);
    }
    fs.symlinkSync(path.join("versions", "0.1.3"), path.join(folder, "install", "current"));
    return shell;
}

test("updates from a real feed: available, installed with its progress, and a restart refused while recording", async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-settings-updates-"));
    const release = await releaseServer(folder, "0.2.0");
    const shell = installedShell(folder);
    const previous = process.env.PELLIX_SHELL;
    process.env.PELLIX_SHELL = shell;
    let pellix;
    try {
        pellix = await start({ settings: { ...readied, updates: { autoInstall: false } }, env: release.env });
    } finally {
        process.env.PELLIX_SHELL = previous;
    }
    try {
        const window = await settingsPage(pellix);
        try {
            const text = window.page.locator("[data-update-text]");
            const check = control(window, "button", "Check now");
            await waitFor(() => check.isEnabled(), "Check now to be enabled", 30000);
            await check.click();
            await text.filter({ hasText: /^Pellix 0\.2\.0 is available\.$/ }).waitFor({ timeout: 30000 });
            await control(window, "button", "Install 0.2.0").click();
            await text.filter({ hasText: /^Downloading Pellix 0\.2\.0… \d+%$/ }).waitFor({ timeout: 30000 });
            await text.filter({ hasText: /^Pellix 0\.2\.0 is installed\. Restart to use it\.$/ }).waitFor({ timeout: 60000 });
            assert.ok(fs.existsSync(path.join(folder, "install", "versions", "0.2.0", "bin", "pellix")), "the new version's files");

            const targets = await invokeAs(pellix, "capture-bar", "list_capture_targets");
            const display = targets.displays.find((shown) => shown.isMain) ?? targets.displays[0];
            await invokeAs(pellix, "capture-bar", "start_recording", {
                request: {
                    source: { type: "display", displayId: display.id }, systemAudio: false, microphone: false, audioApp: null,
                    title: null, hideCursor: false, camera: null, recordShortcuts: false, hideDesktopIcons: false,
                },
            });
            await waitFor(async () => (await invokeAs(pellix, "capture-bar", "recorder_status")).state === "recording", "the recording to run");
            await control(window, "button", "Restart to update").click();
            await text.filter({ hasText: /^Stop the recording before restarting to update\.$/ }).waitFor();
            await shoot(window, "chromium-settings", "settings-update-refused");
            await invokeAs(pellix, "capture-bar", "stop_recording");
            window.expectErrors([/Failed to load resource/]);
        } finally {
            await window.close();
        }
    } finally {
        await pellix.stop();
        await release.close();
        fs.rmSync(folder, { recursive: true, force: true });
    }
});
