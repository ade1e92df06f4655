// The keyboard focus of the real main window, on an X server of the test's own with openbox:
// moved by xdotool, it reaches the main window's own view and the test endpoint's streams that
// stand for "main" as "window-focus" {focused}, and no stream of another window.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";

import { focusWindow, startPrivateDisplay, windowOfRole } from "./harness/display.mjs";
import { evaluateIn, keepEvents, launchBrowser, openWindow, startPellix, waitFor } from "./harness/pellix.mjs";

let screen;
let pellix;
let browser;

before(async () => {
    screen = await startPrivateDisplay();
    pellix = await startPellix({ env: { DISPLAY: screen.display } });
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
    await screen?.stop();
});

const evaluate = (label, script) => evaluateIn(pellix, label, script);

test("focus moved on the real main window reaches the main window's view and streams, and no other window's", async () => {
    const main = await openWindow(browser, pellix);
    const notes = await openWindow(browser, pellix, { label: "notes", route: "#/notes" });
    try {
        await waitFor(() => evaluate("main", "return document.readyState === 'complete';").catch(() => false), "the main window's page");
        // The shell's delivery hook in the real view, heard on its way to the page's event layer,
        // which sets the hook again each time a part of the page starts listening.
        await evaluate("main", `window.focusHeard = [];
            let layer = window.__pellix_deliver;
            Object.defineProperty(window, "__pellix_deliver", {
                configurable: true,
                get: () => (name, payload) => {
                    if (name === "window-focus") window.focusHeard.push(payload);
                    layer?.(name, payload);
                },
                set: (value) => { layer = value; },
            });
            return true;`);
        await keepEvents(main.page, "window-focus", "focusHeard");
        await keepEvents(notes.page, "window-focus", "focusHeard");
        const id = await windowOfRole(screen, "main");
        const last = async () => (await main.page.evaluate(() => window.focusHeard)).at(-1);
        const lastInView = async () => (await evaluate("main", "return window.focusHeard;")).at(-1);

        await screen.x("xdotool", ["windowminimize", "--sync", id]);
        await waitFor(async () => (await last())?.focused === false, "the stream to hear main lose the focus");
        await focusWindow(screen, id);
        await waitFor(async () => (await last())?.focused === true, "the stream to hear main gain the focus");
        await waitFor(async () => (await lastInView())?.focused === true, "the main window's view to hear it");

        const heard = await main.page.evaluate(() => window.focusHeard);
        assert.ok(heard.every((payload) => JSON.stringify(Object.keys(payload)) === '["focused"]'), JSON.stringify(heard));
        assert.deepEqual(await notes.page.evaluate(() => window.focusHeard), []);
        main.expectErrors();
        notes.expectErrors();
    } finally {
        await main.close();
        await notes.close();
    }
});
