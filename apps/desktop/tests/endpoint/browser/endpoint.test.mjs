// The pages and the back end of the real `pellix` through its test endpoint, from Chromium.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

import { launchBrowser, rawRequest, startPellix, waitFor, zombieChildren } from "./pellix_endpoint.mjs";

// An xdg-open of the test's own, first on pellix's PATH: it records what it was asked to open.
const tools = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-opener-"));
const opened = path.join(tools, "opened.txt");
fs.writeFileSync(path.join(tools, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${opened}'\n`, { mode: 0o755 });
const openedLines = () => (fs.existsSync(opened) ? fs.readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);

let pellix;
let browser;
let page;

// A call from the endpoint's own page, as the web interface makes it there.
function invoke(command, args, { label, bytes } = {}) {
    return page.evaluate(async ({ command, args, label, bytes }) => {
        const headers = { "Content-Type": bytes ? "application/octet-stream" : "application/json" };
        if (label) headers["X-Pellix-Label"] = label;
        const body = bytes ? new Uint8Array(bytes) : args === undefined ? undefined : JSON.stringify(args);
        const response = await fetch(`/ipc/${encodeURIComponent(command)}`, { method: "POST", headers, body });
        return { status: response.status, value: await response.json() };
    }, { command, args, label, bytes });
}

before(async () => {
    pellix = await startPellix({ extraPath: tools });
    browser = await launchBrowser();
    const context = await browser.newContext({ extraHTTPHeaders: { "X-Pellix-Token": pellix.info.token } });
    page = await context.newPage();
    await page.goto(pellix.info.url);
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
    fs.rmSync(tools, { recursive: true, force: true });
});

test("the endpoint says where it is, and that it is on", () => {
    assert.equal(pellix.info.pid, pellix.child.pid);
    assert.match(pellix.info.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    assert.match(pellix.info.token, /^[0-9a-f]{64}$/);
    const log = pellix.log();
    assert.match(log, /WARN .*the test endpoint is on/);
    assert.equal(log.includes(pellix.info.token), false, "the token is never logged");
});

test("the page is ours and calls are answered as in the views", async () => {
    assert.equal(await page.title(), "Pellix");
    for (const name of ["App_info", "app_info ", "app-info"]) {
        assert.deepEqual(await invoke(name, {}), { status: 400, value: `Command ${name} not found` });
    }
});

test("requests without the token, for another Host or from another origin are refused", async () => {
    const ipc = new URL("ipc/app_info", pellix.info.url);
    const token = { "X-Pellix-Token": pellix.info.token, "Content-Type": "application/json" };
    const cases = [
        { name: "no token", headers: { "Content-Type": "application/json" }, status: 401 },
        { name: "another token", headers: { ...token, "X-Pellix-Token": "0".repeat(64) }, status: 401 },
        { name: "a rebound name", headers: { ...token, Host: `rebound.example:${ipc.port}` }, status: 403 },
        { name: "another site's page", headers: { ...token, Origin: "http://evil.example" }, status: 403 },
    ];
    const website = new URL("ipc/open_website", pellix.info.url);
    const openedBefore = openedLines().length;
    for (const { name, headers, status } of cases) {
        for (const target of [ipc, website]) {
            const answer = await rawRequest(target, { method: "POST", headers, body: '{"page":"review"}' });
            assert.equal(answer.status, status, name);
            assert.equal(answer.headers["access-control-allow-origin"], undefined, name);
        }
    }

    // A page of another origin in the same browser, which sends the token too (the context adds
    // it to every request): its reads fail and its blind posts are refused.
    const foreign = http.createServer((_, response) => {
        response.setHeader("Content-Type", "text/html");
        response.end("<!doctype html><title>elsewhere</title>");
    });
    await new Promise((resolve) => foreign.listen(0, "127.0.0.1", resolve));
    try {
        const other = await page.context().newPage();
        await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
        const outcome = await other.evaluate(async (target) => {
            const read = await fetch(target, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" })
                .then(() => "read", () => "failed");
            await fetch(target, { method: "POST", mode: "no-cors", body: '{"page":"review"}' });
            return read;
        }, website.href);
        assert.equal(outcome, "failed");
        await other.close();
    } finally {
        foreign.close();
    }
    await waitFor(() => (pellix.log().match(/request refused status=403 reason=foreign Origin/g) ?? []).length >= 3,
        "the foreign page's requests to be refused");
    // Nothing was opened by any refused call.
    assert.equal(openedLines().length, openedBefore);
});

test("the router's own commands answer as they do in the views", async () => {
    const info = await invoke("app_info");
    assert.equal(info.status, 200);
    assert.deepEqual(Object.keys(info.value), ["version", "bridgeVersion", "dataDir", "recordingsDir", "runningAsApp"]);
    assert.equal(info.value.version, "0.1.3");
    assert.equal(info.value.runningAsApp, true);
    assert.equal(info.value.dataDir, path.join(pellix.root, "data", "app.pellix.desktop"));

    const openedBefore = openedLines().length;
    assert.deepEqual(await invoke("open_website", { page: "Feedback" }),
        { status: 400, value: { message: "invalid input: unknown page Feedback" } });
    const missing = await invoke("open_website", {});
    assert.equal(missing.status, 400);
    assert.equal(missing.value, "invalid args `page` for command `open_website`: command open_website missing required key page");
    assert.equal(openedLines().length, openedBefore);

    assert.deepEqual(await invoke("take_recovered_recordings", {}), { status: 200, value: [] });
    assert.deepEqual(await invoke("confirm_countdown", {}), { status: 200, value: null });
});

test("a kind spelt otherwise is refused as in the views, and a granted one reaches the event stream", async () => {
    await page.evaluate(() => new Promise((resolve, reject) => {
        window.permissionEvents = [];
        const events = new EventSource("/events");
        events.onmessage = (message) => {
            const event = JSON.parse(message.data);
            if (event.payload?.type === "permissionsChanged") window.permissionEvents.push(event);
        };
        events.onopen = () => resolve();
        events.onerror = () => reject(new Error("the event stream failed"));
    }));
    assert.deepEqual(await invoke("request_permission", { kind: "Camera" }), {
        status: 400,
        value: "invalid args `kind` for command `request_permission`: unknown variant `Camera`, expected one of "
            + "`screenRecording`, `microphone`, `camera`, `accessibility`, `inputMonitoring`, `speechRecognition`, `audioCapture`",
    });
    assert.equal(await page.evaluate(() => window.permissionEvents.length), 0);
    assert.equal((await invoke("request_permission", { kind: { camera: true } })).status, 200);
    await waitFor(async () => (await page.evaluate(() => window.permissionEvents.length)) === 1, "permissionsChanged on the event stream");
});

test("a typed array's bytes arrive as the body", async () => {
    const answer = await invoke("open_website", undefined, { bytes: [0, 1, 255] });
    assert.equal(answer.status, 400);
    assert.equal(typeof answer.value, "string");
    assert.match(answer.value, /^invalid args `page` for command `open_website`: .*bytes/);
    const unknown = await invoke("not_a_command", undefined, { bytes: [0, 1, 255] });
    assert.deepEqual(unknown, { status: 400, value: "Command not_a_command not found" });
});

test("a picked area reaches the page's event stream, displayId first", async () => {
    await page.evaluate(() => new Promise((resolve, reject) => {
        window.received = [];
        const events = new EventSource("/events");
        events.onmessage = (message) => window.received.push(JSON.parse(message.data));
        events.onopen = () => resolve();
        events.onerror = () => reject(new Error("the event stream failed"));
    }));
    assert.deepEqual(await invoke("submit_area_selection", { selection: { displayId: 1, x: 0, y: 0, width: 15.9, height: 400 } }),
        { status: 400, value: { message: "invalid input: area is too small" } });
    const asObject = { displayId: 1, x: 0, y: 0, width: 16, height: 16 };
    assert.deepEqual(await invoke("submit_area_selection", { selection: asObject }), { status: 200, value: null });
    assert.deepEqual(await invoke("submit_area_selection", { selection: [1, 0, 0, 640, 480] }), { status: 200, value: null });
    const areas = await waitFor(async () => {
        const received = await page.evaluate(() => window.received.filter((event) => event.event === "area-selected"));
        return received.length >= 2 && received;
    }, "two area-selected events");
    assert.deepEqual(areas.map((event) => event.payload), [asObject, { displayId: 1, x: 0, y: 0, width: 640, height: 480 }]);
    assert.equal(Object.keys(areas[0].payload)[0], "displayId");

});

test("fifty websites opened leave no child unreaped", async () => {
    const openedBefore = openedLines().length;
    const answers = await Promise.all(Array.from({ length: 50 }, () => invoke("open_website", { page: "review" })));
    for (const answer of answers) assert.deepEqual(answer, { status: 200, value: null });
    await waitFor(() => openedLines().length === openedBefore + 50, "fifty opened addresses");
    assert.match(openedLines().at(-1), /^https:\/\/pellix\.app\/feedback\?type=review&v=0\.1\.3$/);
    await waitFor(() => zombieChildren(pellix.child.pid).length === 0, "every opener to be reaped", 5000);
});
