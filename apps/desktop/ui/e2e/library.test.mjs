// The library and recording pages in Chromium, served by the real `pellix` through its test
// endpoint on a test seat of their own: recordings imported from movies ffmpeg makes (one with
// "hello" at 1 s and "hello world" at 9 s on a one-channel track: the recogniser does not take
// "world" said alone for a word), a real transcription and a real
// translation, the real file dialog answered by xdotool, files dropped through /test/drop, the
// trash, the folder handed to a test xdg-open, a call recorded through record_call, and a library
// long enough that only part of its grid is in the document.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { decodePng } from "./harness/png.mjs";
import { silentMovie, spokenMovie, twoToneMovie } from "./harness/movies.mjs";
import { invokeAs as invokeHarness, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";

const run = promisify(execFile);

let pellix;
let browser;
let fixtures;
let opened;
let recordingsDir;

const invokeAs = (label, command, args) => invokeHarness(pellix, label, command, args);
const shots = () => shotFolder("library");

before(async () => {
    // The folder "Open folder" hands on is written down by an xdg-open of the test's own.
    const bin = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-library-bin-"));
    opened = path.join(bin, "opened.txt");
    fs.writeFileSync(path.join(bin, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`, { mode: 0o755 });
    pellix = await startPellix({
        extraPath: bin,
        prepare: async ({ root, home }) => {
            recordingsDir = path.join(home, "Videos", "Pellix");
            writeSettings(root, {
                recordingsDir,
                capture: { countdownSecs: 0, recordSystemAudio: false, recordMicrophone: true },
                captions: { autoTranscribe: false },
                onboardingComplete: true,
            });
        },
    });
    browser = await launchBrowser();
    fixtures = fs.mkdtempSync(path.join(pellix.root, "movies-"));
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
    if (opened) fs.rmSync(path.dirname(opened), { recursive: true, force: true });
});

// A page for "main". Chromium asks for the site's icon now and then, which the endpoint does not
// have; answered here, so that the console holds only the page's own errors.
const open = (options = {}) => openWindow(browser, pellix, {
    ...options,
    beforeLoad: async (page) => {
        await page.route("**/favicon.ico", (route) => route.fulfill({ status: 204, body: "" }));
        await options.beforeLoad?.(page);
    },
});

const library = async (window) => {
    await window.page.getByRole("button", { name: "Library", exact: true }).click();
    await window.page.waitForSelector("[data-page=library]");
};
const subtitle = (window) => window.page.$eval("[data-page=library] header p", (line) => line.textContent);
const cardTitles = (window) => window.page.$$eval("[data-library-grid] p.truncate", (titles) => titles.map((title) => title.textContent));
const toasts = (window) => window.page.$$eval("[role=status]", (shown) => shown.map((toast) => toast.textContent));
const toastShown = (window, text) => waitFor(async () => (await toasts(window)).some((shown) => shown.includes(text)), `the toast "${text}"`, 60000);

async function importMovie(file) {
    return invokeAs("main", "import_video", { path: file });
}

test("the empty state shows only once the first search has answered", async () => {
    // The page's searches wait until the test lets them go on to the back end.
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    const window = await open({
        beforeLoad: (page) => page.route("**/ipc/search_recordings", async (route) => {
            await released;
            await route.continue();
        }),
    });
    try {
        await library(window);
        const early = await window.page.evaluate(() => new Promise((resolve) => {
            let seen = false;
            const look = () => { seen ||= document.querySelector("[data-library-empty]") !== null; };
            const timer = setInterval(look, 10);
            setTimeout(() => { clearInterval(timer); look(); resolve(seen); }, 1000);
        }));
        assert.equal(early, false, "an empty state before the first answer");
        release();
        await window.page.waitForSelector("[data-library-empty]", { timeout: 20000 });
        assert.equal(await window.page.$eval("[data-library-empty]", (box) => box.innerText.replace(/\s+/g, " ").trim()),
            "No recordings yet Screen and call recordings will appear here.");
        assert.equal(await subtitle(window), "0 recordings");
        for (const scheme of ["light", "dark"]) {
            await window.page.emulateMedia({ colorScheme: scheme });
            // Colours ease to the scheme; the picture is of where they end.
            await window.page.waitForTimeout(400);
            await window.page.screenshot({ path: path.join(shots(), `empty-${scheme}.png`) });
        }
        window.expectErrors();
    } finally {
        await window.close();
    }
});

let spoken;

test("three imported recordings, searched after a real transcription; blanks are no search", async () => {
    spoken = await importMovie(await spokenMovie(path.join(fixtures, "Spoken demo.mov"), [["hello", 1], ["hello world", 9]], 12));
    await importMovie(await silentMovie(path.join(fixtures, "Quiet one.mp4")));
    await importMovie(await silentMovie(path.join(fixtures, "Third <b>take.mov")));
    const window = await open();
    try {
        await library(window);
        await waitFor(async () => (await subtitle(window)) === "3 recordings", "3 recordings");
        assert.deepEqual(await cardTitles(window), ["Third <b>take", "Quiet one", "Spoken demo"]);
        // The thumbnails are drawn: each card's picture has its size.
        await waitFor(() => window.page.$$eval("[data-library-grid] img", (pictures) =>
            pictures.length === 3 && pictures.every((picture) => picture.complete && picture.naturalWidth > 0)), "the thumbnails");
        for (const scheme of ["light", "dark"]) {
            await window.page.emulateMedia({ colorScheme: scheme });
            // Colours ease to the scheme; the picture is of where they end.
            await window.page.waitForTimeout(400);
            await window.page.screenshot({ path: path.join(shots(), `grid-${scheme}.png`) });
        }
        await window.page.emulateMedia({ colorScheme: "light" });

        // Transcribed from its page: no transcript, no caption files, no caption controls yet.
        await window.page.getByRole("button", { name: "Open Spoken demo", exact: true }).click();
        await window.page.waitForSelector("[data-transcript-state=none]");
        assert.equal(await window.page.$eval("[data-transcript-state=none]", (box) => box.innerText.replace(/\s+/g, " ").trim()),
            "No transcript yet PocketSphinx transcribes it on this computer. Nothing is uploaded. Transcribe");
        assert.equal(await window.page.getByRole("button", { name: "SRT / VTT" }).count(), 0);
        assert.equal(await window.page.$$eval("[data-caption-controls]", (controls) => controls.length), 0);
        await window.page.getByRole("button", { name: "Transcribe", exact: true }).click();
        await window.page.waitForSelector("[data-transcript-state=transcribing]");
        await window.page.waitForSelector("[data-transcript-state=present]", { timeout: 120000 });
        const said = await window.page.$$eval("[data-segment-text]", (texts) => texts.map((text) => text.textContent.toLowerCase()));
        assert.ok(said.some((text) => text.includes("hello")) && said.some((text) => text.includes("world")), said.join(" | "));
        await window.page.getByRole("button", { name: "Back to library" }).click();
        await window.page.waitForSelector("[data-page=library]");

        const search = window.page.getByPlaceholder("Search titles and transcripts");
        await search.fill("hello");
        await waitFor(async () => (await subtitle(window)) === "1 recording found", "1 recording found");
        assert.deepEqual(await cardTitles(window), ["Spoken demo"]);
        assert.match(await window.page.$eval("[data-library-grid] mark", (mark) => mark.textContent), /^hello$/i);

        await search.fill("   ");
        await waitFor(async () => (await subtitle(window)) === "3 recordings", "the whole list again");
        await search.fill("nothing like this");
        await window.page.waitForSelector("[data-library-empty]");
        assert.match(await window.page.$eval("[data-library-empty]", (box) => box.innerText), /Nothing matches/);
        await search.fill("");
        await waitFor(async () => (await subtitle(window)) === "3 recordings", "the whole list");
        window.expectErrors();
    } finally {
        await window.close();
    }
});

// Waits for the dialog's window on the seat's X server, gives it the keyboard, types `keys`.
async function answerDialog(keys) {
    const id = await waitFor(async () => (await run("xdotool", ["search", "--onlyvisible", "--name", "^Import a video$"])
        .then(({ stdout }) => stdout.trim().split("\n")[0], () => "")), "the import dialog", 60000);
    await run("xdotool", ["windowfocus", "--sync", id]);
    // The dialog fills its folder view after it shows; keys sent before it settles can be lost.
    await new Promise((resolve) => setTimeout(resolve, 2000));
    for (const step of keys) {
        if (typeof step === "number") await new Promise((resolve) => setTimeout(resolve, step));
        else await run("xdotool", step);
    }
}

const dialogGone = () => waitFor(async () => (await run("xdotool", ["search", "--onlyvisible", "--name", "^Import a video$"])
    .then(({ stdout }) => stdout.trim(), () => "")) === "", "the dialog to go", 30000);

test("Import video: Escape in the real dialog changes nothing, a chosen file is imported and opened", async () => {
    const movie = await silentMovie(path.join(fixtures, "Two words.mov"));
    const window = await open();
    try {
        await library(window);
        await waitFor(async () => (await subtitle(window)) === "3 recordings", "3 recordings");
        const button = window.page.getByRole("button", { name: "Import video" });
        assert.equal(await button.getAttribute("title"), "Or drop a video on this window");

        await button.click();
        await answerDialog([["key", "Escape"]]);
        await dialogGone();
        await waitFor(() => button.isEnabled(), "the button free again");
        assert.deepEqual(await toasts(window), []);
        assert.equal(await window.page.$$eval("[data-page=library]", (pages) => pages.length), 1);

        await button.click();
        await waitFor(() => button.isDisabled(), "the button disabled while the import runs");
        await answerDialog([["key", "--clearmodifiers", "ctrl+l"], 500, ["key", "--clearmodifiers", "ctrl+a"],
            ["type", "--delay", "15", movie], 500, ["key", "Return"]]);
        await toastShown(window, "Imported “Two words”.");
        await window.page.waitForSelector("[data-page=recording]");
        assert.equal(await window.page.$eval("[data-page=recording] h1", (title) => title.textContent), "Two words");
        window.expectErrors();
    } finally {
        await window.close();
    }
});

const drop = async (paths) => {
    const answer = await pellix.request("/test/drop", {
        method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ label: "main", paths }),
    });
    assert.equal(answer.status, 200, await answer.clone().text());
    return answer.json();
};

test("drops: a video among other files is imported, other files alone give the toast, the rest is never a file", async () => {
    const pdf = path.join(fixtures, "x.pdf");
    fs.writeFileSync(pdf, "%PDF-1.4\n");
    const video = await silentMovie(path.join(fixtures, "y.M4V"));
    const folder = path.join(fixtures, "folder.mov");
    fs.mkdirSync(folder);
    const fifo = path.join(fixtures, "pipe.mov");
    await run("mkfifo", [fifo]);
    const window = await open();
    try {
        await library(window);
        await waitFor(async () => (await subtitle(window)) === "4 recordings", "4 recordings");

        assert.deepEqual(await drop([folder, fifo, "https://example.org/z.mov", "file://example.org/z.mov"]), []);
        await window.page.waitForTimeout(1000);
        assert.deepEqual(await toasts(window), []);
        assert.equal(await subtitle(window), "4 recordings");

        assert.deepEqual(await drop([pdf]), [pdf]);
        await toastShown(window, "Drop an MP4, MOV or M4V video to import it.");

        assert.deepEqual(await drop([pdf, video]), [pdf, video]);
        await toastShown(window, "Imported “y”.");
        await window.page.waitForSelector("[data-page=recording]");
        assert.equal(await window.page.$eval("[data-page=recording] h1", (title) => title.textContent), "y");
        const y = (await invokeAs("main", "list_recordings")).find((recording) => recording.title === "y");
        await invokeAs("main", "delete_recording", { id: y.id });
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("trash: a declined confirmation keeps the recording, an accepted one moves its bundle to the Trash", async () => {
    const window = await open();
    try {
        await library(window);
        await waitFor(async () => (await subtitle(window)) === "4 recordings", "4 recordings");
        const listed = await invokeAs("main", "list_recordings");
        const quiet = listed.find((recording) => recording.title === "Quiet one");
        const trashButton = () => window.page.locator("[data-library-grid] > div > div").filter({ hasText: "Quiet one" })
            .getByRole("button", { name: "Move to Trash" });

        window.page.once("dialog", (dialog) => void dialog.dismiss());
        await trashButton().click();
        await window.page.waitForTimeout(1000);
        assert.ok(fs.existsSync(quiet.bundlePath), "kept after no");
        assert.equal(await subtitle(window), "4 recordings");

        let asked = "";
        window.page.once("dialog", (dialog) => { asked = dialog.message(); void dialog.accept(); });
        await trashButton().click();
        await waitFor(async () => (await subtitle(window)) === "3 recordings", "the card gone");
        assert.equal(asked, 'Move "Quiet one" to the Trash?');
        assert.ok(!(await cardTitles(window)).includes("Quiet one"));
        assert.ok(!fs.existsSync(quiet.bundlePath));
        const trash = path.join(pellix.root, "data", "Trash", "files");
        assert.ok(fs.readdirSync(trash).includes(path.basename(quiet.bundlePath)), `in ${trash}`);

        await window.page.getByRole("button", { name: "Open folder" }).click();
        await waitFor(() => fs.existsSync(opened) && fs.readFileSync(opened, "utf8").trim() === recordingsDir, "the folder opened");
        window.expectErrors();
    } finally {
        await window.close();
    }
});

const segmentTexts = (window) => window.page.$$eval("[data-segment]", (segments) => segments.map((segment) => ({
    text: segment.lastElementChild.textContent, current: segment.hasAttribute("data-current"),
})));
const setTime = (window, seconds) => window.page.$eval("[data-recording-player] video", (video, at) => {
    video.pause();
    video.currentTime = at;
}, seconds);

// Moves the player to `seconds` and waits for the page to mark the one segment of `segments` (the
// transcript's) that holds that time as the current one. The words the recogniser heard are not
// what is looked at: which segment is current is. A seek the element has not taken (it was still
// loading) is asked again; a timeout says what the page showed.
async function currentAt(window, seconds, segments) {
    const expected = segments.findIndex((segment) => segment.startMs <= seconds * 1000 && seconds * 1000 < segment.endMs);
    assert.ok(expected >= 0, `a segment holds ${seconds} s: ${JSON.stringify(segments)}`);
    const playerTime = () => window.page.$eval("[data-recording-player] video", (video) => video.currentTime);
    await setTime(window, seconds);
    try {
        await waitFor(async () => {
            const shown = await segmentTexts(window);
            if (shown.length === segments.length && shown.every((segment, index) => segment.current === (index === expected))) return true;
            if (Math.abs((await playerTime()) - seconds) > 0.05) await setTime(window, seconds);
            return false;
        }, `segment ${expected} ("${segments[expected].text}") current at ${seconds} s`);
    } catch (error) {
        const shown = await segmentTexts(window);
        throw new Error(`${error.message}: the player at ${await playerTime()} s, segments ${JSON.stringify(shown)}`);
    }
    return expected;
}

async function openRecordingPage(window, title) {
    await library(window);
    await window.page.getByRole("button", { name: `Open ${title}`, exact: true }).click();
    await window.page.waitForSelector("[data-page=recording]");
}

test("the recording page: transcribed with progress, follows playback, seeks, translates, keeps captions off", async () => {
    // Transcribed again from its page, so that the bar is seen moving.
    const window = await open();
    try {
        await openRecordingPage(window, "Spoken demo");
        await window.page.waitForSelector("[data-transcript-state=present]");
        const header = await window.page.$eval("[data-page=recording] header", (box) => box.innerText);
        for (const text of ["Spoken demo", "0:12", "Edit & export", "Open in player", "SRT / VTT"]) assert.ok(header.includes(text), `${text} in ${header}`);
        await window.page.getByRole("button", { name: "Transcribe again" }).click();
        await window.page.waitForSelector("[data-transcript-state=transcribing]");
        assert.match(await window.page.$eval("[data-transcript-state=transcribing]", (box) => box.innerText),
            /Transcribing on this computer…[\s\S]*% · the first run may download the language\./);
        const widths = new Set();
        await waitFor(async () => {
            const width = await window.page.$eval("[data-progress-fill]", (fill) => fill.style.width).catch(() => null);
            if (width !== null) widths.add(width);
            return width === null;
        }, "the transcription to end", 120000);
        assert.ok(widths.size >= 2, `the bar moved: ${[...widths]}`);
        await window.page.waitForSelector("[data-transcript-state=present]");
        const texts = (await segmentTexts(window)).map((segment) => segment.text.toLowerCase());
        assert.ok(texts.some((text) => text.includes("hello")) && texts.some((text) => text.includes("world")), texts.join(" | "));
        assert.match(await window.page.$eval("[data-transcript-state=present]", (box) => box.innerText), /\d+ lines/);

        // The fixture's two utterances: from 1 s and from 9 s.
        const transcript = await invokeAs("main", "get_transcript", { id: spoken.id });
        assert.equal(await currentAt(window, 1.2, transcript.segments), 0);
        assert.equal(await currentAt(window, 9.2, transcript.segments), transcript.segments.length - 1);
        assert.equal(await window.page.$eval("[data-segment-text]", (text) => getComputedStyle(text).userSelect), "text");
        const inView = await window.page.$eval("[data-segment][data-current]", (segment) => {
            const list = segment.closest("[data-transcript-list]").getBoundingClientRect();
            const box = segment.getBoundingClientRect();
            return box.top >= list.top - 1 && box.bottom <= list.bottom + 1;
        });
        assert.ok(inView, "the current segment is in view");

        // Pressing a segment seeks to its start and plays.
        const hello = transcript.segments.find((segment) => /hello/i.test(segment.text));
        await window.page.locator("[data-segment]").filter({ hasText: /hello/i }).first().click();
        await waitFor(() => window.page.$eval("[data-recording-player] video", (video) => !video.paused && video.currentTime > 0), "playing");
        const at = await window.page.$eval("[data-recording-player] video", (video) => video.currentTime);
        assert.ok(at >= hello.startMs / 1000 - 0.05 && at < hello.startMs / 1000 + 3, `played from ${at}`);
        await window.page.$eval("[data-recording-player] video", (video) => video.pause());

        // Translation offers: nothing of the transcript's own language.
        const offers = await window.page.$$eval("select[aria-label='Translate to'] option", (options) =>
            options.map((option) => ({ value: option.value, label: option.textContent })));
        assert.deepEqual(offers[0], { value: "", label: "Translate to…" });
        const base = transcript.locale.split("-")[0].toLowerCase();
        assert.deepEqual(offers.filter((offer) => offer.value.split(/[-_]/)[0].toLowerCase() === base), [], `${transcript.locale}: ${JSON.stringify(offers)}`);
        const offered = (label) => {
            const offer = offers.find((shown) => shown.label === label);
            assert.ok(offer, `${label} among ${JSON.stringify(offers)}`);
            return offer.value;
        };
        const es = offered("Spanish");
        const ca = offered("Catalan");

        await window.page.selectOption("select[aria-label='Translate to']", es);
        await window.page.getByRole("button", { name: "Translate", exact: true }).click();
        await window.page.getByRole("button", { name: "Translating to Spanish…" }).waitFor({ timeout: 10000 });
        await toastShown(window, "Spanish captions are ready.");
        await waitFor(() => window.page.$$eval("select[aria-label='Captions'] option", (options, code) => options.some((option) => option.value === code), es),
            "Spanish among the captions");
        assert.ok(!(await window.page.$$eval("select[aria-label='Translate to'] option", (options) => options.map((option) => option.value))).includes(es));

        await window.page.selectOption("select[aria-label='Captions']", es);
        const spanish = await invokeAs("main", "get_captions", { id: spoken.id, language: es });
        const cue = spanish.cues.find((shown) => shown.startMs >= 500 && shown.startMs < 5000) ?? spanish.cues[0];
        await setTime(window, (cue.startMs + 200) / 1000);
        await window.page.waitForSelector("[data-caption-cue]");
        assert.equal(await window.page.$eval("[data-caption-cue]", (shown) => shown.textContent), cue.text);
        const style = await window.page.$eval("[data-caption-cue]", (shown) => {
            const look = getComputedStyle(shown);
            return [look.backgroundColor, look.color, look.fontSize];
        });
        assert.deepEqual(style, ["rgba(0, 0, 0, 0.75)", "rgb(255, 255, 255)", "15px"]);
        const picture = decodePng(await window.page.locator("[data-caption-cue]").screenshot());
        const levels = [];
        for (let y = 0; y < picture.height; y++) for (let x = 0; x < picture.width; x++) levels.push(Math.max(...picture.pixel(x, y)));
        levels.sort((a, b) => a - b);
        assert.ok(levels.at(-1) >= 230, `white text: ${levels.at(-1)}`);
        assert.ok(levels[Math.floor(levels.length / 2)] <= 70, `on black at 75 %: ${levels[Math.floor(levels.length / 2)]}`);
        for (const scheme of ["light", "dark"]) {
            await window.page.emulateMedia({ colorScheme: scheme });
            // Colours ease to the scheme; the picture is of where they end.
            await window.page.waitForTimeout(400);
            await window.page.screenshot({ path: path.join(shots(), `recording-${scheme}.png`) });
        }
        await window.page.emulateMedia({ colorScheme: "light" });

        // "Captions off" stays when another language arrives.
        await window.page.selectOption("select[aria-label='Captions']", "");
        await waitFor(async () => (await window.page.$$("[data-caption-cue]")).length === 0, "no captions");
        await window.page.selectOption("select[aria-label='Translate to']", ca);
        await window.page.getByRole("button", { name: "Translate", exact: true }).click();
        await toastShown(window, "Catalan captions are ready.");
        await waitFor(() => window.page.$$eval("select[aria-label='Captions'] option", (options, code) => options.some((option) => option.value === code), ca),
            "Catalan among the captions");
        await window.page.waitForTimeout(500);
        assert.equal(await window.page.$eval("select[aria-label='Captions']", (select) => select.value), "");
        assert.equal((await window.page.$$("[data-caption-cue]")).length, 0);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("a call recording: its placeholder, You and Them, no Edit & export; its card shows the phone", async () => {
    await invokeAs("main", "record_call", { bundleId: "org.example.call", mode: "audio" });
    await waitFor(async () => (await invokeAs("main", "recorder_status")).state === "recording", "the call recording", 60000);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    await invokeAs("main", "stop_recording");
    const call = await waitFor(async () => (await invokeAs("main", "list_recordings")).find((recording) => recording.kind === "call"),
        "the call in the library", 60000);
    const transcript = {
        locale: "en-US", createdAt: "2026-01-01T00:00:00Z",
        segments: [
            { speaker: "you", startMs: 0, endMs: 800, text: "Can you hear me?", words: [] },
            { speaker: "others", startMs: 900, endMs: 1600, text: "<i>Yes</i>, loud and clear.", words: [] },
        ],
    };
    fs.writeFileSync(path.join(call.bundlePath, "transcript.json"), JSON.stringify(transcript));

    const window = await open();
    try {
        await library(window);
        await waitFor(() => window.page.$$eval("[data-icon=phone]", (icons) => icons.length === 1), "the phone icon");
        await window.page.getByRole("button", { name: `Open ${call.title}`, exact: true }).click();
        await window.page.waitForSelector("[data-transcript-state=present]");
        assert.equal(await window.page.$eval("[data-call-placeholder]", (box) => box.innerText.trim()), "Call recording");
        assert.equal(await window.page.getByRole("button", { name: "Edit & export" }).count(), 0);
        const labels = await window.page.$$eval("[data-segment]", (segments) => segments.map((segment) => segment.firstElementChild.firstElementChild.textContent));
        assert.deepEqual(labels, ["You", "Them"]);
        assert.equal(await window.page.locator("[data-segment]").nth(1).locator("span").last().textContent(), "<i>Yes</i>, loud and clear.");

        window.expectErrors();

        // Deleted while its page is open: back to the library, with no message (the engine
        // logs the refused get_recording that tells the page so).
        await invokeAs("main", "delete_recording", { id: call.id });
        await window.page.waitForSelector("[data-page=library]", { timeout: 20000 });
        assert.deepEqual(await toasts(window), []);
        window.expectErrors([/status of 400/]);
    } finally {
        await window.close();
    }
});

test("both audio tracks play, each in its own element following the muted video within 80 ms", async (t) => {
    await importMovie(await twoToneMovie(path.join(fixtures, "Two tones.mov"), 8));
    const window = await open();
    try {
        await openRecordingPage(window, "Two tones");
        await waitFor(() => window.page.$$eval("audio[data-audio-track]", (tracks) => tracks.length === 2 && tracks.every((track) => track.readyState >= 1)),
            "both tracks loaded", 60000);
        // A press on the page lets it start sound, as the user's own would.
        await window.page.locator("[data-page=recording] h1").click();
        await window.page.$eval("[data-recording-player] video", (video) => video.play());
        // Every 100 ms for 4 s of playing: the video's time and each track's, read together, from
        // half a second after every track's sound has begun (its start lags its play() by as much
        // as the audio server takes, over 100 ms on a loaded machine, and it is then hurried in).
        const samples = await window.page.evaluate(() => new Promise((resolve) => {
            const video = document.querySelector("[data-recording-player] video");
            const tracks = [...document.querySelectorAll("audio[data-audio-track]")];
            const taken = [];
            let running = null;
            let started = null;
            const timer = setInterval(() => {
                // Running: each track's sound has begun, which comes a moment after its play().
                const playing = !video.paused && tracks.every((track) => !track.paused && track.currentTime > 0);
                if (playing && running === null) running = video.currentTime;
                if (running === null || video.currentTime - running < 0.5) return;
                started ??= video.currentTime;
                taken.push({ video: video.currentTime, muted: video.muted, tracks: tracks.map((track) => ({ at: track.currentTime, paused: track.paused, muted: track.muted })) });
                if (video.currentTime - started >= 4 || taken.length > 200) {
                    clearInterval(timer);
                    video.pause();
                    resolve(taken);
                }
            }, 100);
        }));
        assert.ok(samples.length >= 20, `samples over 4 s: ${samples.length}`);
        assert.ok(samples.at(-1).video - samples[0].video >= 3.9, JSON.stringify(samples.at(-1)));
        for (const sample of samples) {
            assert.equal(sample.muted, true, "the video stays muted");
            for (const track of sample.tracks) assert.equal(track.paused || track.muted, false, JSON.stringify(sample));
        }
        const drifts = samples.flatMap((sample) => sample.tracks.map((track) => Math.abs(track.at - sample.video) * 1000)).sort((a, b) => a - b);
        t.diagnostic(`${samples.length} samples; drift p50 ${drifts[Math.floor(drifts.length / 2)].toFixed(0)} ms, p90 ${drifts[Math.floor(drifts.length * 0.9)].toFixed(0)} ms, largest ${drifts.at(-1).toFixed(0)} ms`);
        t.diagnostic(`tracks minus video (ms): ${samples.map((sample) => `${sample.video.toFixed(2)} ${sample.tracks.map((track) => ((track.at - sample.video) * 1000).toFixed(0)).join("/")}`).join(", ")}`);
        // Within 80 ms of the video whenever the audio server keeps up. On a loaded machine it can
        // stall a track's sound for a few hundred milliseconds (the track's time stands while the
        // video's goes on), which no follower can prevent: the track must then be brought back
        // within 80 ms in 3 s, and be within it for a second of samples at least.
        for (let index = 0; index < samples[0].tracks.length; index++) {
            let off = null;
            let within = 0;
            for (const sample of samples) {
                const drift = Math.abs(sample.tracks[index].at - sample.video);
                if (drift <= 0.08) {
                    off = null;
                    within++;
                    continue;
                }
                off ??= sample.video;
                assert.ok(sample.video - off <= 3, `track ${index} ${(drift * 1000).toFixed(0)} ms from the video since ${off.toFixed(2)} s: ${JSON.stringify(samples)}`);
            }
            assert.ok(within >= 10, `track ${index} within 80 ms at ${within} samples: ${JSON.stringify(samples)}`);
        }
        // The tracks really advance with the picture, not only stand where it was.
        assert.ok(samples.at(-1).tracks.every((track) => track.at - samples[0].tracks[0].at >= 3), JSON.stringify(samples.at(-1)));
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("a long library keeps only the rows near the view in the document, and its place across a refresh", async () => {
    const movie = await silentMovie(path.join(fixtures, "Filler.mov"), 1);
    const filler = [];
    for (let index = 0; index < 60; index++) filler.push(await importMovie(movie));
    const window = await open();
    try {
        await library(window);
        const total = (await invokeAs("main", "list_recordings")).length;
        await waitFor(async () => (await subtitle(window)) === `${total} recordings`, `${total} recordings`);
        const drawn = () => window.page.$$eval("[data-library-grid] > div > div", (cards) => cards.length);
        const first = await drawn();
        assert.ok(first >= 3 && first < total / 2, `${first} of ${total} cards in the document`);

        const area = "[data-page-area]";
        await window.page.$eval(area, (element) => { element.scrollTop = 2000; });
        const shown = async () => window.page.$eval(area, (element) => {
            const view = element.getBoundingClientRect();
            const cards = [...document.querySelectorAll("[data-library-grid] > div > div")];
            const inView = cards.filter((card) => {
                const box = card.getBoundingClientRect();
                return box.bottom > view.top && box.top < view.bottom;
            });
            return { scrollTop: element.scrollTop, inView: inView.length, drawn: cards.length };
        });
        const before = await waitFor(async () => {
            const seen = await shown();
            return seen.inView >= 3 && seen;
        }, "cards in view after the scroll");
        assert.equal(before.scrollTop, 2000);
        assert.ok(before.drawn < total / 2, `${before.drawn} of ${total} cards drawn`);

        // A change of the library refreshes the list; the page stays where it was.
        await invokeAs("main", "delete_recording", { id: filler[0].id });
        await waitFor(async () => (await subtitle(window)) === `${total - 1} recordings`, "the refreshed list");
        const after = await waitFor(async () => {
            const seen = await shown();
            return seen.inView >= 3 && seen;
        }, "cards in view after the refresh");
        assert.equal(after.scrollTop, 2000);
        window.expectErrors();
    } finally {
        await window.close();
    }
});
