// The interface in Chromium, served by the real `pellix` through its test endpoint: the theme
// in both appearances, what text can be selected, what the pages' policy refuses, and which
// local files the pages may show.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { decodePng, near, rgbOf, solidPng } from "./harness/png.mjs";
import { launchBrowser, openWindow, shotFolder, startPellix, waitFor } from "./harness/pellix.mjs";

let pellix;
let browser;
let videos;

before(async () => {
    pellix = await startPellix({
        prepare: ({ home }) => {
            // The default recordings folder, with a picture in it; a sibling whose name only
            // begins like it; both before the start, which allows the folder.
            videos = path.join(home, "Videos");
            for (const [folder, colour] of [["Pellix", [0, 200, 0, 255]], ["Pellix-evil", [200, 0, 0, 255]]]) {
                fs.mkdirSync(path.join(videos, folder, "Demo.pellix"), { recursive: true });
                fs.writeFileSync(path.join(videos, folder, "Demo.pellix", "thumbnail.png"), solidPng(8, 8, colour));
            }
        },
    });
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
});

const surface = (window) => window.page.evaluate(() => ({
    property: getComputedStyle(document.documentElement).getPropertyValue("--surface").trim(),
    body: getComputedStyle(document.body).backgroundColor,
    scheme: getComputedStyle(document.documentElement).colorScheme,
}));

async function surfacePixel(window, file) {
    const png = await window.page.screenshot({ path: file });
    const picture = decodePng(png);
    // Low in the window and beside the onboarding page's centred column (a fresh home shows it),
    // where nothing but the page's background is drawn.
    return picture.pixel(20, picture.height - 20);
}

test("the palette follows the system appearance live, without a reload", async () => {
    const shots = shotFolder("chromium-theme");
    const window = await openWindow(browser, pellix);
    try {
        const loads = [];
        window.page.on("load", () => loads.push(Date.now()));
        for (const [scheme, hex, rgb] of [["light", "#f6f6f8", "rgb(246, 246, 248)"], ["dark", "#111116", "rgb(17, 17, 22)"],
            ["light", "#f6f6f8", "rgb(246, 246, 248)"]]) {
            await window.page.emulateMedia({ colorScheme: scheme });
            assert.deepEqual(await surface(window), { property: hex, body: rgb, scheme });
            const pixel = await surfacePixel(window, path.join(shots, `main-${scheme}.png`));
            assert.ok(near(pixel, rgbOf(hex)), `${scheme}: ${pixel} is not ${hex}`);
        }
        assert.deepEqual(loads, [], "the page was not reloaded");
        const fixed = await window.page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--color-brand-dot").trim());
        assert.equal(fixed, "#ff4d3d");
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("text in the interface cannot be selected; text typed into an input can", async () => {
    const window = await openWindow(browser, pellix);
    try {
        await window.page.evaluate(() => {
            const button = document.createElement("button");
            button.id = "added-button";
            button.textContent = "Start recording now";
            const input = document.createElement("input");
            input.id = "added-input";
            input.value = "typed words";
            document.getElementById("root").append(button, input);
        });
        await window.page.dblclick("#added-button");
        assert.equal(await window.page.evaluate(() => window.getSelection().toString()), "");
        await window.page.click("#added-button", { clickCount: 3 });
        assert.equal(await window.page.evaluate(() => window.getSelection().toString()), "");

        await window.page.dblclick("#added-input");
        const selected = await window.page.evaluate(() => {
            const input = document.getElementById("added-input");
            return input.value.slice(input.selectionStart, input.selectionEnd);
        });
        assert.ok(selected === "typed" || selected === "words", `selected ${JSON.stringify(selected)}`);
        const styles = await window.page.evaluate(() => ["added-button", "added-input"].map(
            (id) => getComputedStyle(document.getElementById(id)).userSelect));
        assert.deepEqual(styles, ["none", "text"]);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("the pages' policy refuses connections to other hosts and scripts from other origins", async () => {
    const window = await openWindow(browser, pellix);
    try {
        const violations = await window.page.evaluate(async () => {
            const seen = [];
            document.addEventListener("securitypolicyviolation", (event) => {
                seen.push({ directive: event.effectiveDirective, blocked: event.blockedURI });
            });
            const fetched = await fetch("http://example.invalid/data").then(() => "answered", () => "refused");
            const script = document.createElement("script");
            script.src = "http://example.invalid/foreign.js";
            const loaded = new Promise((resolve) => { script.onload = () => resolve("ran"); script.onerror = () => resolve("refused"); });
            document.head.append(script);
            const ran = await loaded;
            // An inline script is no source the policy lists either.
            const inline = document.createElement("script");
            inline.textContent = "window.__inline = true;";
            document.head.append(inline);
            await new Promise((resolve) => setTimeout(resolve, 100));
            return { fetched, ran, inline: window.__inline === true, seen };
        });
        assert.equal(violations.fetched, "refused");
        assert.equal(violations.ran, "refused");
        assert.equal(violations.inline, false);
        const directives = violations.seen.map((seen) => seen.directive).sort();
        assert.deepEqual(directives, ["connect-src", "script-src-elem", "script-src-elem"]);
        assert.ok(violations.seen.some((seen) => seen.blocked.startsWith("http://example.invalid/foreign.js")));
        window.expectErrors([/Content Security Policy/, /Failed to fetch/]);

        const answer = await pellix.request("/");
        const policy = answer.headers.get("content-security-policy");
        assert.match(policy, /^default-src 'self'; .* ws:\/\/localhost:\*; script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='$/);
    } finally {
        await window.close();
    }
});

test("a picture in the recordings folder loads; one outside it, or in a sibling of a similar name, does not", async () => {
    const window = await openWindow(browser, pellix);
    try {
        const sources = {
            inside: `/asset${encodeURI(path.join(videos, "Pellix", "Demo.pellix", "thumbnail.png"))}`,
            sibling: `/asset${encodeURI(path.join(videos, "Pellix-evil", "Demo.pellix", "thumbnail.png"))}`,
            system: "/asset/etc/passwd",
            climbing: `/asset${encodeURI(path.join(videos, "Pellix"))}/%2E%2E/Pellix-evil/Demo.pellix/thumbnail.png`,
        };
        const loaded = await window.page.evaluate(async (sources) => {
            const results = {};
            for (const [name, src] of Object.entries(sources)) {
                const image = new Image();
                results[name] = await new Promise((resolve) => {
                    image.onload = () => resolve(image.naturalWidth);
                    image.onerror = () => resolve(0);
                    image.src = src;
                });
            }
            return results;
        }, sources);
        assert.deepEqual(loaded, { inside: 8, sibling: 0, system: 0, climbing: 0 });
        window.expectErrors([/Failed to load resource: the server responded with a status of 403/]);
        assert.match(pellix.log(), /asset refused/);
    } finally {
        await window.close();
    }
});

test("a drag region of the page asks the shell to move its window, and gets its answer", async () => {
    const window = await openWindow(browser, pellix, { label: "capture-bar", width: 1000, height: 76 });
    try {
        const calls = [];
        await window.page.route("**/ipc/**", async (route) => {
            const response = await route.fetch();
            calls.push({ command: decodeURIComponent(new URL(route.request().url()).pathname.slice(5)), status: response.status(), body: await response.text() });
            await route.fulfill({ response });
        });
        const header = await window.page.locator("[data-pellix-drag-region]").boundingBox();
        await window.page.mouse.move(header.x + header.width / 2, header.y + header.height / 2);
        await window.page.mouse.down();
        await window.page.mouse.up();
        await waitFor(() => calls.length === 1, "the drag's call");
        // A double click maximises, as on a title bar.
        await window.page.mouse.dblclick(header.x + header.width / 2, header.y + header.height / 2);
        await waitFor(() => calls.length === 3, "the double click's calls");
        await window.page.waitForTimeout(200);
        // The browser's page is no window of the shell's: the grants pass, the window is not there.
        assert.deepEqual(calls.map((call) => [call.command, call.status]).sort(), [["plugin:window|internal_toggle_maximize", 400],
            ["plugin:window|start_dragging", 400], ["plugin:window|start_dragging", 400]]);
        assert.equal(JSON.parse(calls[0].body), "window capture-bar not found");
        // What the capture bar is not granted never reaches the shell's windows.
        const hidden = await pellix.request("/ipc/plugin%3Awindow%7Chide", {
            method: "POST", headers: { "Content-Type": "application/json", "X-Pellix-Label": "capture-bar" }, body: "{}",
        });
        assert.equal(hidden.status, 400);
        assert.equal(await hidden.json(), "Command plugin:window|hide not allowed by ACL");
        window.expectErrors([/status of 400/]);
    } finally {
        await window.close();
    }
});

test("with blank views the windows are placed but show nothing, and the browser's page is the interface", async () => {
    const blank = await startPellix({ args: ["--test-blank-views"] });
    try {
        const windows = await waitFor(async () => {
            const listed = await (await blank.request("/test/windows")).json();
            return listed.find((window) => window.label === "main" && window.mapped) && listed;
        }, "the main window");
        const main = windows.find((window) => window.label === "main");
        assert.equal(main.route, "index.html");
        assert.deepEqual([main.width, main.height], [1120, 740]);
        const shown = await blank.request("/test/eval", {
            method: "POST", headers: { "Content-Type": "application/json" },
            body: JSON.stringify({ label: "main", script: "return document.getElementById('root') !== null;" }),
        });
        assert.deepEqual(await shown.json(), { value: false });

        const window = await openWindow(browser, blank, { label: "main" });
        try {
            assert.equal(await window.page.title(), "Pellix");
            window.expectErrors();
        } finally {
            await window.close();
        }
    } finally {
        await blank.stop();
    }
});
