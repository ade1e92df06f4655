// The real `pellix` for the interface's end-to-end tests: started with fresh HOME and XDG
// folders and its test endpoint, on the X and audio servers scripts/test.sh starts; Chromium
// pages that are one window each (its label and size, the endpoint's token); screenshots under
// the build folder; console errors collected so that a test fails on them.

import { spawn } from "node:child_process";
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const ui = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const require = createRequire(path.join(ui, "package.json"));
export const { chromium } = require("playwright-core");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(predicate, what, bound = 20000) {
    const end = Date.now() + bound;
    for (;;) {
        const value = await predicate();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await sleep(25);
    }
}

// The web views' own processes outlive pellix by a moment, on a loaded machine by seconds, and
// write their caches meanwhile; a folder they still fill is left behind with a note rather than
// failing the test that used it.
async function removeFolder(root) {
    const end = Date.now() + 15000;
    for (;;) {
        try {
            fs.rmSync(root, { recursive: true, force: true });
            return;
        } catch (error) {
            if (Date.now() > end) {
                console.log(`# ${root} left behind: ${error.message}`);
                return;
            }
            await sleep(200);
        }
    }
}

// Pellix's data folder under an instance's root, where its library and settings live.
export const dataFolder = (root) => path.join(root, "data", "app.pellix.desktop");

// The camera cut-out's person model where the set-up installed it for this user: a pellix started
// here has a fresh data folder, so PELLIX_PERSON_MODEL names this file for it.
export function installedPersonModel() {
    const data = process.env.XDG_DATA_HOME || path.join(os.homedir(), ".local", "share");
    return path.join(data, "app.pellix.desktop", "models", "selfie_segmentation_landscape.tflite");
}

// Writes the settings pellix is to start with (for `prepare`); answers the file's path.
export function writeSettings(root, settings) {
    fs.mkdirSync(dataFolder(root), { recursive: true });
    const file = path.join(dataFolder(root), "settings.json");
    fs.writeFileSync(file, JSON.stringify(settings));
    return file;
}

// The settings of a user past onboarding who records without a countdown, sound or camera and
// transcribes nothing by itself, with `extra` on top.
export const readySettings = (home, extra = {}) => ({
    recordingsDir: path.join(home, "Videos", "Pellix"),
    capture: { countdownSecs: 0, recordSystemAudio: false, recordMicrophone: false, camera: null },
    captions: { autoTranscribe: false },
    onboardingComplete: true,
    ...extra,
});

// `prepare({root, home, config})` runs before the start, to put files where pellix will look;
// `extraPath` goes first on PATH, for programs of the test's own in place of the machine's.
// How long a start may take: a loaded two-core machine has been seen to need over 20 s.
const startBound = 60000;

export async function startPellix({ args = [], env: extra = {}, prepare, extraPath } = {}) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-ui-e2e-"));
    const env = { ...process.env, ...extra };
    for (const [name, folder] of [["HOME", "home"], ["XDG_STATE_HOME", "state"], ["XDG_DATA_HOME", "data"],
        ["XDG_CONFIG_HOME", "config"], ["XDG_CACHE_HOME", "cache"]]) {
        fs.mkdirSync(path.join(root, folder));
        env[name] = path.join(root, folder);
    }
    delete env.XDG_VIDEOS_DIR;
    if (extraPath) env.PATH = `${extraPath}:${env.PATH}`;
    if (prepare) await prepare({ root, home: env.HOME, config: env.XDG_CONFIG_HOME });
    const infoFile = path.join(root, "endpoint.json");
    const stderr = path.join(root, "stderr.txt");
    const child = spawn(process.env.PELLIX_SHELL, [`--test-endpoint=${infoFile}`, ...args], {
        env, stdio: ["ignore", "ignore", fs.openSync(stderr, "w")],
    });
    let exited = null;
    child.on("exit", (code, signal) => { exited = code ?? signal; });
    const info = await waitFor(() => {
        if (exited !== null) throw new Error(`pellix ended with ${exited}: ${fs.readFileSync(stderr, "utf8")}`);
        return fs.existsSync(infoFile) && JSON.parse(fs.readFileSync(infoFile, "utf8"));
    }, "the endpoint's info file", startBound);
    return {
        root, child, info, infoFile, home: env.HOME,
        log: () => fs.readFileSync(path.join(root, "state", "Pellix", "pellix.log"), "utf8"),
        // A request to the endpoint with its token.
        request: (route, init = {}) => fetch(new URL(route, info.url), {
            ...init, headers: { "X-Pellix-Token": info.token, ...(init.headers ?? {}) },
        }),
        async stop() {
            if (exited === null) {
                child.kill("SIGTERM");
                await waitFor(() => exited !== null, "pellix to end");
            }
            await removeFolder(root);
        },
    };
}

// A command sent to `pellix`'s endpoint as the window `label` would send it; fails on a refusal.
export async function invokeAs(pellix, label, command, args = {}) {
    const answer = await pellix.request(`/ipc/${encodeURIComponent(command)}`, {
        method: "POST", headers: { "Content-Type": "application/json", "X-Pellix-Label": label }, body: JSON.stringify(args),
    });
    const value = await answer.json();
    if (answer.status !== 200) throw new Error(`${command}: ${JSON.stringify(value)}`);
    return value;
}

// Runs `script` (a function body) in the view of the shell's window `label`, through the
// endpoint's /test/eval; resolves with what it returned.
export async function evaluateIn(pellix, label, script, again = true) {
    const answer = await pellix.request("/test/eval", {
        method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ label, script }),
    });
    const value = await answer.json();
    if (answer.status !== 200) {
        // WebKit answers a script with no result when it got none back from the view's process,
        // as once the process is gone: asked once more a moment later, a view still there answers,
        // and for one that is not the log says why.
        if (again && value === "Unsupported result type") {
            console.log(`# ${label}'s view gave no result; asked again`);
            await sleep(250);
            return evaluateIn(pellix, label, script, false);
        }
        let log = "";
        try { log = pellix.log(); } catch { /* no log yet */ }
        const ended = log.split("\n").filter((line) => line.includes("page process ended"));
        throw new Error(`eval failed: ${value}${ended.length > 0 ? `; ${ended.join("; ")}` : ""}`);
    }
    return value.value;
}

// Waits until the real view of the window `label` shows the interface.
export const interfaceShown = (pellix, label = "main", bound = 20000) => waitFor(
    () => evaluateIn(pellix, label, "return document.getElementById('root')?.childElementCount > 0;").catch(() => false),
    `the interface in ${label}`, bound);

// Opens the page's own stream of the endpoint's events and keeps the payloads of those named
// `name` in the page's `window[key]`; resolves once the stream is open.
export const keepEvents = (page, name, key) => page.evaluate(([name, key]) => new Promise((resolve) => {
    window[key] = [];
    const stream = new EventSource("/events");
    stream.onopen = () => resolve();
    stream.onmessage = (message) => {
        const { event, payload } = JSON.parse(message.data);
        if (event === name) window[key].push(payload);
    };
}), [name, key]);

// `args` are Chromium switches beyond the harness's own.
export async function launchBrowser({ args = [] } = {}) {
    return chromium.launch({
        executablePath: process.env.PELLIX_CHROMIUM ?? "/usr/bin/chromium",
        args: ["--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-first-run", ...args],
    });
}

// A Chromium page standing in for the window `label`, at its size, with the interface loaded.
// `errors` holds every console error and uncaught exception since the last `expectErrors`.
// `beforeLoad(page)` runs before the page is loaded, for a fake clock or requests of its own.
export async function openWindow(browser, pellix, { label = "main", width = 1120, height = 740, colorScheme = "light", route = "", beforeLoad } = {}) {
    const context = await browser.newContext({
        viewport: { width, height },
        colorScheme,
        extraHTTPHeaders: { "X-Pellix-Token": pellix.info.token, "X-Pellix-Label": label },
    });
    const page = await context.newPage();
    const errors = [];
    page.on("console", (message) => { if (message.type() === "error") errors.push(message.text()); });
    page.on("pageerror", (error) => errors.push(String(error)));
    await beforeLoad?.(page);
    await page.goto(new URL(`index.html${route}`, pellix.info.url).href);
    await page.waitForFunction(() => document.getElementById("root")?.childElementCount > 0);
    return {
        page, context, errors,
        // Fails on any error but those `allowed` matches, and forgets them.
        expectErrors(allowed = []) {
            const unexpected = errors.filter((text) => !allowed.some((pattern) => pattern.test(text)));
            errors.length = 0;
            if (unexpected.length) throw new Error(`console errors:\n${unexpected.join("\n")}`);
        },
        close: () => context.close(),
    };
}

// Where a test's pictures go, for the developers to look at: build/ui-e2e/<test>/.
export function shotFolder(test) {
    const folder = path.join(process.env.PELLIX_UI_E2E_SHOTS ?? path.join(os.tmpdir(), "ui-e2e"), test);
    fs.mkdirSync(folder, { recursive: true });
    return folder;
}
