// The editor's inspector in Chromium against the real `pellix` on a test seat: a recording made by
// pellix-record apart from its pointer, with its shortcuts and the synthetic camera, while xdotool
// clicks twice and presses a shortcut; an imported movie without pointer or keys; a still card at
// 1080p; and an imported bundle given a camera movie of a drawn person. Every control lands in
// editor.json with the value it shows; the shadow's sliders, the crop's limits, saved looks in
// settings.json and the look of a new recording; wallpapers from a folder of the test's own and a
// picture through the real file dialog answered by xdotool, then the preview harness's frame
// against the export's; the notes of a recording without a pointer; the camera cut-out with its
// progress; one save and one plan for a two-second drag. Pictures of every tab, light and dark, go
// to build/ui-e2e/inspector/.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { recordToasts } from "./harness/editor.mjs";
import { answerFileDialog } from "./harness/fileDialog.mjs";
import { differenceStats, localVariance, reducedBy } from "./harness/frameMeasures.mjs";
import { decodePng } from "./harness/png.mjs";
import { personMovie, silentMovie } from "./harness/movies.mjs";
import {
    dataFolder, installedPersonModel, invokeAs, keepEvents, launchBrowser, openWindow, readySettings, shotFolder, startPellix, waitFor, writeSettings,
} from "./harness/pellix.mjs";
import {
    buildPreviewPage, exportedFrame, pixelsOf, previewExportBounds, routePreviewPage,
} from "./harness/previewPage.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Ten seconds of the seat's display recorded apart from its pointer, with the shortcuts and the
// synthetic camera, while xdotool clicks twice and presses Ctrl+Alt+K, into the data folder pellix
// is about to open, whose settings put the bundle in `recordings`. The clicks and keys wait for the
// recording's pointer and keys logs: on a busy machine the recording begins seconds after the tool.
async function recordedWithEverything(data, recordings) {
    const tool = process.env.PELLIX_RECORD;
    if (!tool) throw new Error("PELLIX_RECORD names pellix-record");
    const child = spawn(tool, ["record", "--display", "main", "--hide-cursor", "--shortcuts", "--camera", "pellix-test-camera",
        "--title", "Everything", "--seconds", "10", "--into", data], { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, PELLIX_TEST_DEVICES: "1" } });
    let failure = "";
    child.stderr.on("data", (chunk) => { failure += chunk; });
    const ended = new Promise((resolve) => child.on("exit", resolve));
    const logsOf = (folder) => fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
        const inside = path.join(folder, entry.name);
        if (entry.isDirectory()) return logsOf(inside);
        return ["cursor.jsonl", "keys.jsonl"].includes(entry.name) ? [{ name: entry.name, size: fs.statSync(inside).size }] : [];
    });
    const logging = () => {
        const logs = fs.existsSync(recordings) ? logsOf(recordings) : [];
        return logs.some((log) => log.name === "keys.jsonl") && logs.some((log) => log.name === "cursor.jsonl" && log.size > 0);
    };
    await waitFor(() => child.exitCode !== null || logging(), "the recording's pointer and keys logs", 60000);
    // Each button held for a fifth of a second, as a hand clicks: the pointer is sampled, and a
    // press and release sent together fall between two samples.
    const press = (x, y) => ["mousemove", x, y, "mousedown", "1", "sleep", "0.2", "mouseup", "1"];
    const steps = [press("300", "200"), ["key", "ctrl+alt+k"], press("900", "600"), ["key", "ctrl+alt+k"]];
    let sent = 0;
    for (const step of steps) {
        await sleep(700);
        if (child.exitCode !== null) break;
        await run("xdotool", step).catch(() => {});
        sent++;
    }
    if (await ended !== 0) throw new Error(`pellix-record failed: ${failure}`);
    if (sent < steps.length) throw new Error(`the recording ended after ${sent} of its ${steps.length} clicks and keys`);
}

let pellix, browser, scratch, wallpapers, everything, plain, person, previewFolder;

before(async () => {
    scratch = fs.mkdtempSync(path.join(process.env.TMPDIR ?? "/tmp", "pellix-inspector-"));
    // The system's wallpapers for this test: two pictures ffmpeg draws.
    wallpapers = path.join(scratch, "wallpapers");
    fs.mkdirSync(wallpapers);
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080", "-frames:v", "1", path.join(wallpapers, "Dunes.png")]);
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "mandelbrot=size=1600x900", "-frames:v", "1", path.join(wallpapers, "Lake.jpg")]);
    previewFolder = await buildPreviewPage();
    pellix = await startPellix({
        env: { PELLIX_TEST_WALLPAPERS: wallpapers, PELLIX_PERSON_MODEL: installedPersonModel() },
        prepare: async ({ root, home }) => {
            writeSettings(root, readySettings(home));
            await recordedWithEverything(dataFolder(root), readySettings(home).recordingsDir);
        },
    });
    browser = await launchBrowser();
    const listed = await invokeAs(pellix, "main", "search_recordings", { query: "" });
    everything = listed.find((hit) => hit.recording.title === "Everything").recording;
    plain = await invokeAs(pellix, "main", "import_video", { path: await silentMovie(path.join(scratch, "Plain.mp4"), 4) });
    person = await invokeAs(pellix, "main", "import_video", { path: await silentMovie(path.join(scratch, "Person.mp4"), 2) });
    await personMovie(path.join(person.bundlePath, "webcam.mov"), 2);
    // Two saved looks to begin with.
    const settings = await invokeAs(pellix, "main", "get_settings");
    const { project } = await invokeAs(pellix, "main", "load_editor", { id: plain.id });
    settings.stylePresets = [
        { name: "One", style: { ...project.style, padding: 0.02, shadow: 0.3, crop: { x: 0, y: 0, w: 1, h: 1 } } },
        { name: "Two", style: { ...project.style, padding: 0.15 } },
    ];
    await invokeAs(pellix, "main", "update_settings", { settings });
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
    for (const folder of [scratch, previewFolder]) if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

const editorJson = (recording) => path.join(recording.bundlePath, "editor.json");
const savedDocument = (recording) => (fs.existsSync(editorJson(recording)) ? JSON.parse(fs.readFileSync(editorJson(recording), "utf8")) : null);
const savedSettings = () => JSON.parse(fs.readFileSync(path.join(dataFolder(pellix.root), "settings.json"), "utf8"));
const inStore = (window, script, argument) => window.page.evaluate(([body, value]) => new Function("stores", "value", body)(window.__pellixEditor, value), [script, argument]);
const valueAt = (object, dotted) => dotted.split(".").reduce((value, key) => (value == null ? undefined : value[key]), object);
const near = (a, b) => (typeof a === "number" && typeof b === "number" ? Math.abs(a - b) < 1e-9 : JSON.stringify(a) === JSON.stringify(b));

// A page for the main window, its toasts written down as they show, however short their stay.
async function editorWindow(options = {}) {
    const window = await openWindow(browser, pellix, {
        ...options,
        beforeLoad: async (page) => {
            await page.route("**/favicon.ico", (route) => route.fulfill({ status: 204, body: "" }));
            await recordToasts(page);
        },
    });
    await window.page.waitForSelector("aside nav button");
    return window;
}

const toastsShown = (window) => window.page.evaluate(() => window.__toasts);
const saveState = (window) => window.page.locator("[data-save-state]").innerText();
const settled = (window) => waitFor(async () => (await saveState(window)) === "Saved", "the document saved", 30000);

async function openEditor(window, recording) {
    await inStore(window, "stores.routeStore.getState().openRecording(value); stores.routeStore.getState().navigate('editor');", recording.id);
    await waitFor(() => inStore(window, "const s = stores.editorStore.getState(); return s.id === value && s.project !== null;", recording.id),
        `${recording.title} open`, 30000);
    await window.page.waitForSelector("[data-inspector]", { timeout: 30000 });
    await settled(window);
}

const inspector = (window) => window.page.locator("[data-inspector]");
const showTab = (window, name) => inspector(window).getByRole("tab", { name, exact: true }).click();
const row = (window, field) => inspector(window).locator(`[data-field="${field}"]`).first();

// The rows of the control table: what is pressed, and what editor.json and the control then hold.
const slider = (field, keys, value, shown, where = field) => ({ kind: "slider", field, keys, where, value, shown });
const toggle = (field, where = field) => ({ kind: "switch", field, where });
const choose = (field, choice, value = choice, where = field) => ({ kind: "choice", field, choice, where, value });
const right = (n) => Array(n).fill("ArrowRight");

async function act(window, step) {
    const control = row(window, step.field);
    if (step.kind === "slider") {
        await control.locator("input[type=range]").focus();
        for (const key of step.keys) await window.page.keyboard.press(key);
        return step.value;
    }
    if (step.kind === "switch") {
        const button = control.getByRole("switch");
        const was = (await button.getAttribute("aria-checked")) === "true";
        await button.click();
        return !was;
    }
    if (step.kind === "colour") {
        await control.locator("input[type=color]").fill(step.value);
        return step.value;
    }
    await control.locator(`[data-choice="${step.choice}"]`).click();
    return step.value;
}

async function shownBy(window, step, value) {
    const control = row(window, step.field);
    if (step.kind === "slider") return (await control.locator("[data-value]").innerText()) === step.shown;
    if (step.kind === "switch") return (await control.getByRole("switch").getAttribute("aria-checked")) === String(value);
    if (step.kind === "colour") return (await control.locator("input[type=color]").inputValue()) === value;
    return (await control.locator(`[data-choice="${step.choice}"]`).getAttribute("aria-pressed")) === "true";
}

test("every control writes its field to editor.json and shows the value it wrote", async () => {
    const window = await editorWindow();
    try {
        await openEditor(window, everything);
        const held = await inStore(window, "const s = stores.editorStore.getState(); return [s.hasCursor, s.hasKeys, s.hasWebcam];");
        assert.deepEqual(held, [true, true, true], "the recording has its pointer, its shortcuts and its camera");
        const table = [
            ["Style", choose("style.aspect", "wide")],
            ["Style", choose("style.captions.look", "shadow")],
            ["Style", slider("style.captions.size", ["Home", ...right(4)], 0.8, "0.8×")],
            ["Style", choose("style.captions.position", "top")],
            ["Style", toggle("style.captions.highlightWords")],
            ["Style", slider("style.padding", ["Home", ...right(10)], 0.05, "5%")],
            ["Style", slider("style.cornerRadius", ["Home", ...right(12)], 0.012, "12")],
            ["Style", toggle("style.deviceFrame")],
            ["Style", slider("style.inset", ["Home", ...right(7)], 0.035, "3.5%")],
            ["Style", { kind: "colour", field: "style.insetColor", where: "style.insetColor", value: "#ff8800" }],
            ["Style", slider("style.shadow", ["End", ...Array(10).fill("ArrowLeft")], 0.5, "50%")],
            ["Style", slider("style.shadowAngle", ["End"], 359, "359°")],
            ["Style", slider("style.shadowDistance", ["Home", ...right(2)], 0.1, "10%")],
            ["Style", slider("style.shadowSoftness", ["End"], 1, "100%")],
            ["Cursor", choose("style.cursor.look", "dot")],
            ["Cursor", choose("style.cursor.look", "outline")],
            ["Cursor", slider("style.cursor.size", ["End"], 4, "4.0×")],
            ["Cursor", slider("style.cursor.smoothing", ["Home", ...right(3)], 0.15, "15%")],
            ["Cursor", toggle("style.cursor.motionBlur")],
            ["Cursor", toggle("style.cursor.hideWhenIdle")],
            ["Cursor", toggle("style.cursor.clickEffect")],
            ["Cursor", toggle("style.cursor.clickSound")],
            ["Cursor", toggle("style.cursor.loopPosition")],
            ["Cursor", toggle("style.cursor.visible")],
            ["Cursor", toggle("style.cursor.visible")],
            ["Cursor", slider("style.keys.size", ["End"], 2.5, "2.5×")],
            ["Cursor", choose("style.keys.position", "top")],
            ["Cursor", toggle("style.keys.visible")],
            ["Camera", choose("style.camera.shape", "rounded")],
            ["Camera", slider("style.camera.size", ["Home"], 0.08, "8%")],
            ["Camera", choose("style.camera.position", "topLeft")],
            ["Camera", choose("style.camera.layout", "split")],
            ["Camera", toggle("style.camera.followFace")],
            ["Camera", slider("style.camera.brightness", ["Home", ...right(15)], -0.25, "-25")],
            ["Camera", slider("style.camera.contrast", ["Home", ...right(26)], 0.3, "+30")],
            ["Camera", slider("style.camera.saturation", ["Home"], -1, "-100")],
            ["Camera", slider("style.camera.warmth", ["End"], 1, "+100")],
            ["Camera", slider("style.camera.sharpen", ["Home", ...right(4)], 0.2, "20%")],
            ["Camera", toggle("style.camera.mirror")],
            ["Camera", toggle("style.camera.shrinkOnZoom")],
            ["Camera", toggle("style.camera.hideWhenSilent")],
            ["Camera", toggle("style.camera.avoidCursor")],
            ["Camera", toggle("style.camera.visible")],
            ["Zoom", slider("zoom.defaultScale", ["Home"], 1.2, "1.2×")],
        ];
        for (const [tab, step] of table) {
            await showTab(window, tab);
            const value = await act(window, step);
            const what = `${step.where} ← ${JSON.stringify(value)}`;
            await waitFor(async () => near(valueAt(savedDocument(everything), step.where), value) && (await saveState(window)) === "Saved", what, 30000);
            assert.ok(await shownBy(window, step, value), `${what}: the control shows it`);
        }

        // The selected zoom's controls, on a zoom added at the playhead.
        await inStore(window, "stores.editorStore.getState().setCurrent(1000)");
        await showTab(window, "Zoom");
        await inspector(window).getByRole("button", { name: "Add zoom at playhead" }).click();
        const index = await inStore(window, "return stores.editorStore.getState().selection.index");
        await inspector(window).locator("[data-selected-zoom]").waitFor();
        const region = `zoom.regions.${index}`;
        const zoomTable = [
            choose("zoom.regions.loupe", "loupe", true, `${region}.loupe`),
            slider("zoom.regions.scale", ["End"], 4, "4.0×", `${region}.scale`),
            choose("zoom.regions.focus", "point", { type: "point", x: 0.5, y: 0.5 }, `${region}.focus`),
            slider("zoom.regions.focus.x", ["Home", ...right(30)], 0.3, "30%", `${region}.focus.x`),
            slider("zoom.regions.focus.y", ["End"], 1, "100%", `${region}.focus.y`),
            choose("zoom.regions.loupe", "frame", false, `${region}.loupe`),
        ];
        for (const step of zoomTable) {
            const value = await act(window, step);
            await waitFor(async () => near(valueAt(savedDocument(everything), step.where), value) && (await saveState(window)) === "Saved",
                `${step.where} ← ${JSON.stringify(value)}`, 30000);
            assert.ok(await shownBy(window, step, value), `${step.where}: the control shows it`);
        }
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("with a pointer: Fixed point → Follow cursor → Fixed point puts the point back in the middle; auto-zoom's toast counts the regions saved", async () => {
    const window = await editorWindow();
    try {
        await openEditor(window, everything);
        await inStore(window, "stores.editorStore.getState().setCurrent(2500)");
        await showTab(window, "Zoom");
        await inspector(window).getByRole("button", { name: "Add zoom at playhead" }).click();
        const index = await inStore(window, "return stores.editorStore.getState().selection.index");
        const focus = () => savedDocument(everything)?.zoom.regions[index]?.focus;
        const focusRow = row(window, "zoom.regions.focus");
        await settled(window);
        assert.deepEqual(focus(), { type: "cursor" });
        await focusRow.locator("[data-choice=point]").click();
        await act(window, slider("zoom.regions.focus.x", ["Home"], 0, "0%"));
        await act(window, slider("zoom.regions.focus.y", ["End"], 1, "100%"));
        await waitFor(() => near(focus(), { type: "point", x: 0, y: 1 }), "the point moved");
        await focusRow.locator("[data-choice=cursor]").click();
        await waitFor(() => near(focus(), { type: "cursor" }), "following the cursor");
        assert.equal(await row(window, "zoom.regions.focus.x").count(), 0);
        await focusRow.locator("[data-choice=point]").click();
        await waitFor(() => near(focus(), { type: "point", x: 0.5, y: 0.5 }), "the point in the middle again");
        assert.equal(await row(window, "zoom.regions.focus.x").locator("[data-value]").innerText(), "50%");

        const autoZoom = inspector(window).getByRole("button", { name: "Auto-zoom from clicks" });
        assert.equal(await autoZoom.isEnabled(), true);
        await autoZoom.click();
        const toast = await waitFor(async () => (await toastsShown(window)).find((text) => / from your clicks\.$/.test(text)), "the auto-zoom toast");
        await settled(window);
        const regions = savedDocument(everything).zoom.regions.length;
        assert.ok(regions >= 1, "the two clicks give a zoom");
        assert.equal(toast, `${regions} zoom${regions === 1 ? "" : "s"} from your clicks.`);
        assert.equal(savedDocument(everything).zoom.auto, true);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("without a pointer or keys: the notes, Follow cursor and Auto-zoom off, and a fixed point that works", async () => {
    const window = await editorWindow();
    try {
        await openEditor(window, plain);
        await showTab(window, "Cursor");
        const notes = await inspector(window).locator("[data-empty-note]").allInnerTexts();
        assert.deepEqual(notes.map((text) => text.replace(/\s+/g, " ").trim()), [
            "This recording has the cursor baked into the video. Turn on Smooth cursor & auto-zoom in Settings before recording to style it here.",
            "No shortcuts were recorded. Allow Input Monitoring and keep Show keyboard shortcuts on in Settings. Only Super, Ctrl and Alt combinations are shown; for typing, only its timing is kept.",
        ]);
        assert.deepEqual(await inspector(window).locator("[data-empty-note] strong").allInnerTexts(),
            ["Smooth cursor & auto-zoom", "Input Monitoring", "Show keyboard shortcuts"]);
        await showTab(window, "Camera");
        assert.equal((await inspector(window).locator("[data-empty-note]").innerText()).trim(),
            "No camera was recorded. Pick a camera on the Record page to add a webcam bubble to your next recording.");

        await showTab(window, "Zoom");
        assert.equal(await inspector(window).getByText("Select a zoom on the timeline to change it, or add one at the playhead.", { exact: true }).count(), 1);
        assert.equal(await inspector(window).getByRole("button", { name: "Auto-zoom from clicks" }).isDisabled(), true);
        assert.equal(await inspector(window).getByText("Auto-zoom needs a recording made with smooth cursor on.", { exact: true }).count(), 1);
        await inStore(window, "stores.editorStore.getState().setCurrent(1000)");
        await inspector(window).getByRole("button", { name: "Add zoom at playhead" }).click();
        const index = await inStore(window, "return stores.editorStore.getState().selection.index");
        assert.equal(await row(window, "zoom.regions.focus").locator("[data-choice=cursor]").isDisabled(), true);
        await act(window, slider("zoom.regions.focus.x", right(10), 0.6, "60%"));
        await waitFor(() => near(savedDocument(plain)?.zoom.regions[index]?.focus, { type: "point", x: 0.6, y: 0.5 }), "the fixed point saved");
        assert.equal(await row(window, "zoom.regions.focus.x").locator("[data-value]").innerText(), "60%");
        // A press on another tab lets go of the zoom.
        await showTab(window, "Style");
        assert.equal(await inStore(window, "return stores.editorStore.getState().selection"), null);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("the shadow's sliders show with 90°, 25 % and 20 %; the crop stops 0.1 before the far corner; Aurora is ringed", async () => {
    const window = await editorWindow();
    try {
        fs.rmSync(editorJson(plain), { force: true });
        await openEditor(window, plain);
        assert.equal(await inspector(window).locator("[data-swatch=Aurora]").getAttribute("aria-pressed"), "true");
        assert.equal(await inspector(window).locator("[data-swatch][aria-pressed=true]").count(), 1);

        await act(window, slider("style.shadow", ["Home"], 0, "0%"));
        for (const field of ["style.shadowAngle", "style.shadowDistance", "style.shadowSoftness"])
            await waitFor(async () => (await row(window, field).count()) === 0, `${field} hidden`);
        await act(window, slider("style.shadow", right(10), 0.5, "50%"));
        const shown = [];
        for (const field of ["style.shadowAngle", "style.shadowDistance", "style.shadowSoftness"])
            shown.push(await row(window, field).locator("[data-value]").innerText());
        assert.deepEqual(shown, ["90°", "25%", "20%"]);
        await waitFor(() => savedDocument(plain)?.style.shadow === 0.5, "the shadow saved");

        // A stored padding past the slider's end shows at the end and stays as stored until moved.
        await inStore(window, "stores.editorStore.getState().update((p) => { p.style.padding = 0.28; })");
        await waitFor(() => savedDocument(plain)?.style.padding === 0.28, "the padding stored");
        assert.equal(await row(window, "style.padding").locator("[data-value]").innerText(), "25%");
        assert.equal(await row(window, "style.padding").locator("input[type=range]").inputValue(), "0.25");
        await sleep(600);
        assert.equal(savedDocument(plain).style.padding, 0.28);
        await act(window, slider("style.padding", ["ArrowLeft"], 0.245, "25%"));
        await waitFor(() => savedDocument(plain)?.style.padding === 0.245, "the padding moved from the end");

        // The top-left handle dragged past the bottom-right corner.
        const crop = inspector(window).locator("[data-crop-editor]");
        await crop.scrollIntoViewIfNeeded();
        const whole = inspector(window).getByRole("button", { name: "Show the whole recording" });
        assert.equal(await whole.isDisabled(), true);
        const handle = await crop.locator("[data-crop-grip=topLeft]").boundingBox();
        const box = await crop.boundingBox();
        await window.page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
        await window.page.mouse.down();
        await window.page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5, { steps: 4 });
        await window.page.mouse.move(box.x + box.width + 150, box.y + box.height + 150, { steps: 4 });
        await window.page.mouse.up();
        await waitFor(() => near(savedDocument(plain)?.style.crop, { x: 0.9, y: 0.9, w: 0.1, h: 0.1 }), "the crop at its smallest");
        const rect = await crop.locator("[data-crop-rect]").boundingBox();
        assert.ok(Math.abs(rect.width - box.width * 0.1) <= 1.5 && Math.abs(rect.x - (box.x + box.width * 0.9)) <= 1.5, JSON.stringify(rect));
        assert.equal(await whole.isEnabled(), true);
        await whole.click();
        await waitFor(() => near(savedDocument(plain)?.style.crop, { x: 0, y: 0, w: 1, h: 1 }), "the whole recording again");
        assert.equal(await whole.isDisabled(), true);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("saved looks: \"Look 3\" in settings.json with its toast, applied keeping the crop; the look for new recordings opens a new one", async () => {
    const window = await editorWindow();
    try {
        await openEditor(window, plain);
        await inStore(window, "stores.editorStore.getState().update((p) => { p.style.crop = { x: 0.1, y: 0.2, w: 0.6, h: 0.5 }; p.style.padding = 0.1; })");
        await settled(window);
        assert.deepEqual(await inspector(window).locator("[data-preset]").allInnerTexts(), ["One", "Two"]);
        await inspector(window).getByRole("button", { name: "Save", exact: true }).click();
        await waitFor(() => savedSettings().stylePresets.length === 3, "the third look saved");
        const third = savedSettings().stylePresets[2];
        assert.equal(third.name, "Look 3");
        assert.equal(third.style.padding, 0.1);
        assert.ok((await toastsShown(window)).includes("Saved \"Look 3\"."), JSON.stringify(await toastsShown(window)));
        assert.equal(await inspector(window).getByPlaceholder("Preset name").inputValue(), "");
        // A typed name is trimmed and kept as text.
        await inspector(window).getByPlaceholder("Preset name").fill("  <b>Mine</b> ");
        await inspector(window).getByPlaceholder("Preset name").press("Enter");
        await waitFor(() => savedSettings().stylePresets.length === 4, "the fourth look saved");
        assert.equal(savedSettings().stylePresets[3].name, "<b>Mine</b>");
        assert.equal(await inspector(window).locator("[data-preset='3']").innerText(), "<b>Mine</b>");
        await inspector(window).getByRole("button", { name: "Remove" }).nth(3).click();
        await waitFor(() => savedSettings().stylePresets.length === 3, "the fourth look removed");

        await inspector(window).locator("[data-preset='0']").click();
        await waitFor(() => savedDocument(plain)?.style.padding === 0.02, "look One applied");
        const applied = savedDocument(plain).style;
        assert.deepEqual(applied.crop, { x: 0.1, y: 0.2, w: 0.6, h: 0.5 });
        assert.equal(applied.shadow, 0.3);

        await inspector(window).getByRole("button", { name: "Use this look for new recordings" }).click();
        await waitFor(() => savedSettings().defaultStyle !== null && savedSettings().defaultStyle !== undefined, "the default look saved");
        assert.deepEqual(savedSettings().defaultStyle, savedDocument(plain).style);
        assert.ok((await toastsShown(window)).includes("New recordings will start with this look."));
        const later = await invokeAs(pellix, "main", "import_video", { path: await silentMovie(path.join(scratch, "Later.mp4"), 2) });
        const { project } = await invokeAs(pellix, "main", "load_editor", { id: later.id });
        assert.deepEqual(project.style, savedSettings().defaultStyle);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("a wallpaper tile and a picture from the real dialog become the background; the preview's frame is the export's", async () => {
    // A still card at 1080p, the size of the export the frame is compared with, its colours said
    // to be BT.709 so that the browser and the exporter read them alike.
    const file = path.join(scratch, "Card.mp4");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "smptehdbars=size=1920x1080:rate=30:duration=3",
        "-vf", "scale=out_color_matrix=bt709:out_range=tv", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", file]);
    const card = await invokeAs(pellix, "main", "import_video", { path: file });
    const window = await editorWindow();
    const backgrounds = path.join(dataFolder(pellix.root), "backgrounds");
    try {
        await openEditor(window, card);
        const tiles = inspector(window).locator("[data-wallpaper]");
        await waitFor(async () => (await tiles.count()) === 2, "two wallpaper tiles");
        assert.deepEqual(await tiles.evaluateAll((shown) => shown.map((tile) => tile.title)), ["Dunes", "Lake"]);
        await waitFor(() => tiles.evaluateAll((shown) => shown.every((tile) => tile.querySelector("img").naturalWidth > 0)), "the thumbnails");
        await tiles.first().click();
        await waitFor(() => savedDocument(card)?.style.background.type === "image", "a picture background");
        const dunes = savedDocument(card).style.background;
        assert.equal(path.dirname(dunes.path), backgrounds);
        assert.equal(dunes.blur, 0);
        assert.ok(fs.existsSync(dunes.path));
        assert.equal(await row(window, "style.background.blur").locator("[data-value]").innerText(), "0%");
        assert.equal(await inspector(window).locator("[data-swatch][aria-pressed=true]").count(), 0);

        // The real dialog: while it asks, the tiles and the button wait.
        // A picture of fine squares, so that the frame's margin shows whether it is there.
        const mine = path.join(scratch, "Mine.png");
        await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=2400x1350,format=rgb24,"
            + "geq=r='if(mod(floor(X/24)+floor(Y/24)\\,2)\\,230\\,40)':g='if(mod(floor(X/48)+floor(Y/48)\\,2)\\,200\\,60)':b=128",
        "-frames:v", "1", mine]);
        const button = inspector(window).getByRole("button", { name: "Choose picture…" });
        await button.click();
        const preparing = inspector(window).getByRole("button", { name: "Preparing picture…" });
        await preparing.waitFor();
        assert.equal(await preparing.isDisabled(), true);
        assert.equal(await tiles.first().isDisabled(), true);
        await answerFileDialog("Choose a background picture", mine);
        await waitFor(() => { const bg = savedDocument(card)?.style.background; return bg?.type === "image" && bg.path !== dunes.path; },
            "the chosen picture as the background", 60000);
        await button.waitFor();
        assert.equal(await tiles.first().isEnabled(), true);
        const chosen = savedDocument(card).style.background;
        assert.equal(path.dirname(chosen.path), backgrounds);

        // In 16:9 without a shadow, so that the picture fills the frame around the recording.
        // A look for new recordings may hold a crop (the saved looks' test sets one): the whole card here.
        await inStore(window, "stores.editorStore.getState().update((p) => { p.style.aspect = 'wide'; p.style.shadow = 0; p.style.padding = 0.12; p.style.crop = { x: 0, y: 0, w: 1, h: 1 }; })");
        await settled(window);
        const project = savedDocument(card);
        const plan = await invokeAs(pellix, "main", "preview_plan", { id: card.id, project });
        await keepEvents(window.page, "pellix-event", "__events");
        await invokeAs(pellix, "main", "export_recording", { id: card.id,
            settings: { format: "mp4", resolution: "p1080", fps: 30, quality: "max", burnInCaptions: null, captionFiles: false } });
        const done = await waitFor(() => window.page.evaluate(() => window.__events.find((e) => e.type === "exportFinished" || e.type === "exportFailed")),
            "the export", 170000);
        assert.equal(done.type, "exportFinished", JSON.stringify(done));

        // The canvas is drawn by the preview's own page over the bundle's video.
        const harness = await openWindow(browser, pellix, { width: 1000, height: 700, beforeLoad: (page) => routePreviewPage(page, previewFolder, pellix.info.url) });
        try {
            await harness.page.goto(new URL("preview-page/index.html", pellix.info.url).href);
            await harness.page.waitForFunction(() => document.body.dataset.ready === "true");
            const ms = 1000;
            const answer = await harness.page.evaluate((input) => window.previewHarness.mount(input), { bundlePath: card.bundlePath, project, plan, ms });
            assert.deepEqual([answer.width, answer.height], [1920, 1080]);
            const shots = shotFolder("inspector");
            fs.writeFileSync(path.join(shots, "picture-preview.png"), Buffer.from(answer.png, "base64"));
            await run("ffmpeg", ["-v", "error", "-y", "-i", done.path, "-vf", "select=eq(n\\,30)", "-frames:v", "1", path.join(shots, "picture-export.png")]);
            const preview = pixelsOf(answer, decodePng);
            const figures = differenceStats(reducedBy(preview, 4), reducedBy(exportedFrame(done.path, ms), 4));
            const bounds = previewExportBounds.D2;
            figures.forEach(({ mean, p995 }, c) => console.log(`# picture background, channel ${c}: mean ${mean.toFixed(2)}, 99.5th ${p995.toFixed(1)}`));
            assert.ok(figures.every(({ mean, p995 }) => mean <= bounds.mean && p995 <= bounds.p995), JSON.stringify(figures));
            // The frame's margin holds the picture's detail, not a card colour.
            assert.ok(localVariance(preview, 16, 16, 160, 96) > 100, "the picture behind the recording");
            harness.expectErrors();
        } finally {
            await harness.close();
        }
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("Remove background makes the cut-out with its progress, switches on and plays it; off and on again asks nothing more", async () => {
    const window = await editorWindow();
    const asked = [];
    window.page.on("request", (request) => { if (request.url().endsWith("/ipc/prepare_camera_cutout")) asked.push(request.url()); });
    try {
        await openEditor(window, person);
        await showTab(window, "Camera");
        const control = row(window, "style.camera.removeBackground");
        // Every progress text the row shows, in order.
        await window.page.evaluate(() => {
            window.__progress = [];
            const seen = () => {
                const text = document.querySelector("[data-cutout-progress]")?.textContent;
                if (text && window.__progress.at(-1) !== text) window.__progress.push(text);
            };
            new MutationObserver(seen).observe(document.querySelector("[data-inspector]"), { childList: true, subtree: true, characterData: true });
        });
        // The back end runs it at once; its answer is held back until the test has left the tab
        // and come back.
        let release;
        const held = new Promise((resolve) => { release = resolve; });
        await window.page.route("**/ipc/prepare_camera_cutout", async (route) => {
            const response = await route.fetch({ timeout: 180000 });
            await held;
            await route.fulfill({ response });
        });
        await control.getByRole("switch").click();
        await control.locator("[data-cutout-progress]").waitFor();
        const cutout = path.join(person.bundlePath, "webcam-cutout.mov");
        await waitFor(() => fs.existsSync(cutout), "the cut-out video", 120000);
        await showTab(window, "Style");
        await showTab(window, "Camera");
        assert.equal(await control.locator("[data-cutout-progress]").count(), 1, "the run goes on after leaving the tab");
        release();
        await waitFor(async () => (await control.getByRole("switch").count()) === 1, "the switch back", 60000);
        await window.page.unroute("**/ipc/prepare_camera_cutout");
        const progress = await window.page.evaluate(() => window.__progress);
        const percents = progress.map((text) => Number(/^Working… (\d+)%$/.exec(text)?.[1]));
        assert.ok(percents.length >= 3 && percents.every(Number.isFinite), JSON.stringify(progress));
        assert.equal(percents[0], 0);
        assert.ok(percents.every((n, i) => i === 0 || n > percents[i - 1]), `rising: ${JSON.stringify(progress)}`);
        assert.equal(await control.getByRole("switch").getAttribute("aria-checked"), "true");
        await waitFor(() => savedDocument(person)?.style.camera.removeBackground === true, "removeBackground saved");
        assert.equal(await window.page.evaluate(() => {
            const s = window.__pellixEditor.editorStore.getState();
            return window.__pellixInspector.cameraVideoFile(s.project.style.camera, s.hasCameraCutout);
        }), "webcam-cutout.mov");
        const { stdout } = await run("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,profile,pix_fmt", "-of", "csv=p=0", cutout]);
        assert.match(stdout.trim(), /^prores,4444,yuva444p/);

        await control.getByRole("switch").click();
        await waitFor(() => savedDocument(person)?.style.camera.removeBackground === false, "off");
        await control.getByRole("switch").click();
        await waitFor(() => savedDocument(person)?.style.camera.removeBackground === true, "on again");
        assert.equal(asked.length, 1, "one prepare_camera_cutout");
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("two seconds of drag on Padding send one save and one plan, after the release", async () => {
    const window = await editorWindow();
    try {
        await openEditor(window, plain);
        await sleep(1000);
        const range = row(window, "style.padding").locator("input[type=range]");
        await range.scrollIntoViewIfNeeded();
        // The page's own clock for the slider's input events, the release and the requests.
        await range.evaluate((input) => {
            window.__drag = { inputs: [], released: null };
            input.addEventListener("input", (event) => window.__drag.inputs.push(event.timeStamp));
            window.addEventListener("pointerup", (event) => { window.__drag.released = event.timeStamp; }, { once: true });
            performance.setResourceTimingBufferSize(10000);
            performance.clearResourceTimings();
        });
        // The requests as the browser sends them, against which the page's own record is checked.
        const sent = [];
        window.page.on("request", (request) => {
            const name = /\/ipc\/(save_editor|preview_plan)$/.exec(request.url())?.[1];
            if (name) sent.push(name);
        });
        const box = await range.boundingBox();
        const y = box.y + box.height / 2;
        await window.page.mouse.move(box.x + 4, y);
        await window.page.mouse.down();
        // A count of moves rather than two seconds of them: on a loaded machine one move may
        // take a tenth of a second, and a drag bounded by time would make too few to measure.
        const moves = 100;
        for (let step = 1; step <= moves; step++) {
            await window.page.mouse.move(box.x + 4 + (step / moves) * 0.9 * (box.width - 8), y);
            await sleep(16);
        }
        await window.page.mouse.up();
        await sleep(2000);
        const drag = await window.page.evaluate(() => ({ ...window.__drag,
            requests: performance.getEntriesByType("resource").flatMap((entry) => {
                const name = /\/ipc\/(save_editor|preview_plan)$/.exec(entry.name)?.[1];
                return name ? [{ name, at: entry.startTime }] : [];
            }) }));
        // A request waits for a quiet spell after the last edit: 120 ms for the plan, 400 ms for
        // the save. A busy machine may hold the page's input back that long during the drag, and
        // then a plan is rightly asked for in between; such pauses are counted and shown.
        const quiet = { preview_plan: 120, save_editor: 400 };
        const pauses = [];
        // The page may take the last move well before the release on a loaded machine, and then
        // rightly asks for its plan before the release: the requests are judged against the last
        // edit, not the release.
        const lastEdit = Math.max(...drag.inputs);
        for (const request of drag.requests.filter((each) => each.at < lastEdit)) {
            const last = Math.max(...drag.inputs.filter((at) => at <= request.at));
            pauses.push({ ...request, quietMs: Math.round(request.at - last) });
            assert.ok(request.at - last >= quiet[request.name] - 5, `${request.name} ${Math.round(request.at - last)} ms after an edit, during the drag`);
        }
        assert.ok(drag.inputs.length > 20, `${drag.inputs.length} input events of ${moves} moves`);
        const gaps = drag.inputs.slice(1).map((at, i) => at - drag.inputs[i]);
        console.log(`# ${drag.inputs.length} edits, longest gap ${Math.round(Math.max(...gaps))} ms; requests during the drag: ${JSON.stringify(pauses)}`);
        assert.deepEqual([...sent].sort(), drag.requests.map((each) => each.name).sort(), "the page's record of its requests");
        const after = drag.requests.filter((each) => each.at >= lastEdit).map((each) => each.name).sort();
        assert.deepEqual(after, ["preview_plan", "save_editor"], JSON.stringify({ drag: drag.requests, released: drag.released }));
        if (Math.max(...gaps) < quiet.preview_plan - 5) assert.deepEqual(pauses, [], "no request while the edits kept coming");
        await settled(window);
        const padding = savedDocument(plain).style.padding;
        assert.ok(padding > 0.15, `padding ${padding}`);
        assert.equal(await row(window, "style.padding").locator("[data-value]").innerText(), `${Math.round(padding * 100)}%`);
        window.expectErrors();
    } finally {
        await window.close();
    }
});

test("every tab, light and dark", async () => {
    const shots = shotFolder("inspector");
    for (const colorScheme of ["light", "dark"]) {
        const window = await editorWindow({ colorScheme, width: 1280, height: 860 });
        try {
            await openEditor(window, everything);
            for (const tab of ["Style", "Cursor", "Camera", "Zoom", "Edit", "Audio"]) {
                await showTab(window, tab);
                if (tab === "Zoom") await inStore(window, "stores.editorStore.getState().select({ kind: 'zoom', index: 0 })");
                // Colours ease to the scheme; the picture is of where they end.
                await sleep(300);
                await window.page.screenshot({ path: path.join(shots, `${tab.toLowerCase()}-${colorScheme}.png`) });
                assert.equal(await inspector(window).getByRole("tab", { selected: true }).innerText(), tab);
            }
            await openEditor(window, plain);
            await showTab(window, "Cursor");
            await window.page.screenshot({ path: path.join(shots, `cursor-notes-${colorScheme}.png`) });
            window.expectErrors();
        } finally {
            await window.close();
        }
    }
});
