// The page benches' ways into the two engines: a Chromium page standing in for the main window
// (through the test endpoint) and the shell's own WebKitGTK main window (through /test/eval, on an
// X server of the bench's own). A bench's measure file is the body of an async function of named
// arguments, run in the page after page_timing.js, whose helpers it may use.

import fs from "node:fs";

import { startPrivateDisplay } from "../apps/desktop/ui/e2e/harness/display.mjs";
import { evaluateIn, launchBrowser, openWindow, startPellix, waitFor } from "../apps/desktop/ui/e2e/harness/pellix.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const timing = fs.readFileSync(new URL("./page_timing.js", import.meta.url), "utf8");

// The measure file's text with the timing helpers before it.
export const pageScript = (url) => `${timing}\n${fs.readFileSync(url, "utf8")}`;

// Starts pellix with `prepare`, lets `setUp(pellix)` answer the arguments, and answers what the
// script returns in each engine.
export async function inChromium({ prepare, setUp, script, width = 1120, height = 740 }) {
    const pellix = await startPellix({ prepare });
    const browser = await launchBrowser();
    try {
        const args = await setUp(pellix);
        const window = await openWindow(browser, pellix, { width, height });
        await window.page.waitForSelector("aside nav button");
        return await window.page.evaluate(([body, named]) =>
            new Function(...Object.keys(named), `return (async () => {${body}})();`)(...Object.values(named)), [script, args]);
    } finally {
        await browser.close();
        await pellix.stop();
    }
}

export async function inWebKit({ prepare, setUp, script }) {
    const screen = await startPrivateDisplay();
    const pellix = await startPellix({ env: { DISPLAY: screen.display }, prepare });
    try {
        await waitFor(() => evaluateIn(pellix, "main", "return document.querySelector('aside nav button') !== null;").catch(() => false),
            "the main window's page", 60000);
        const args = await setUp(pellix);
        const named = Object.entries(args).map(([name, value]) => `const ${name} = ${JSON.stringify(value)};`).join("\n");
        // A measure may run longer than one request to the endpoint waits (the window's replies to
        // a long document's plans are slow): it is started, then asked after, seldom, so that the
        // asking stays out of what it measures.
        await evaluateIn(pellix, "main", `window.__pageBench = null;
            (async () => {${named}\n${script}})().then((figures) => { window.__pageBench = { figures }; },
                (error) => { window.__pageBench = { error: String(error) }; });
            return true;`);
        let outcome = null;
        await waitFor(async () => {
            await sleep(5000);
            outcome = await evaluateIn(pellix, "main", "return window.__pageBench;").catch(() => null);
            return outcome !== null;
        }, "the measure in the window", 900000);
        if (outcome.error) throw new Error(outcome.error);
        return outcome.figures;
    } finally {
        await pellix.stop();
        await screen.stop();
    }
}
