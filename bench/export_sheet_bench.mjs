// An export started from the editor's export sheet in Chromium, through the real `pellix` and its
// test endpoint, next to `pellix-export-tool recording` exporting the same recording with the same
// document and settings, turn about in the same run: the wall time from the click on "Export MP4"
// to "Exported" on screen, against the tool's from its start to its exit; and the first progress
// after the click: the progress view on screen, the back end's first report reaching the page, and
// the first percentage above 0 on screen. Medians of the rounds; prints one JSON line.
//
//   PELLIX_SHELL=build/apps/desktop/pellix PELLIX_EXPORT_TOOL=build/tools/pellix-export-tool/pellix-export-tool \
//       node bench/export_sheet_bench.mjs [rounds] [seconds]
//   … taskset -c 0,1 node bench/export_sheet_bench.mjs                 # on two cores

import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { dataFolder, invokeAs, launchBrowser, openWindow, startPellix, waitFor, writeSettings } from "../apps/desktop/ui/e2e/harness/pellix.mjs";

const run = promisify(execFile);
const rounds = Number(process.argv[2] ?? 3);
const seconds = Number(process.argv[3] ?? 20);
const tool = process.env.PELLIX_EXPORT_TOOL;
if (!tool) throw new Error("PELLIX_EXPORT_TOOL names pellix-export-tool");

// The sheet's "Slack & web", as the tool's options say it.
const toolOptions = ["--format", "mp4", "--resolution", "1080", "--fps", "30", "--quality", "standard"];

// Times in the page, from the click: the progress view, the first report, the first percentage
// above 0, and "Exported".
const watch = () => new Promise((resolve) => {
    const times = { click: null, view: null, report: null, percent: null, done: null };
    window.__times = times;
    const stream = new EventSource("/events");
    stream.onopen = () => resolve();
    stream.onmessage = (message) => {
        const { payload } = JSON.parse(message.data);
        if (payload?.type === "exportProgress" && times.click !== null && times.report === null) times.report = performance.now();
    };
    document.addEventListener("click", () => { if (times.click === null) times.click = performance.now(); }, { capture: true });
    new MutationObserver(() => {
        const now = performance.now();
        const line = document.querySelector("[data-export-progress]")?.textContent;
        if (line && times.view === null) times.view = now;
        if (line && times.percent === null && Number(/(\d+)%/.exec(line)?.[1]) > 0) times.percent = now;
        if (document.querySelector("[data-export-file]") && times.done === null) {
            times.done = now;
            stream.close();
        }
    }).observe(document, { childList: true, subtree: true, characterData: true });
});

async function fromSheet(window) {
    const page = window.page;
    const sheet = page.getByRole("dialog", { name: "Export" });
    await sheet.locator("[data-export-state=form]").waitFor();
    await page.evaluate(watch);
    await sheet.getByRole("button", { name: "Export MP4" }).click();
    const times = await waitFor(() => page.evaluate(() => (window.__times.done !== null ? window.__times : null)), "Exported", 600000);
    await sheet.getByRole("button", { name: "Export again" }).click();
    const since = (at) => (at === null ? null : at - times.click);
    return { wallMs: since(times.done), viewMs: since(times.view), reportMs: since(times.report), percentMs: since(times.percent) };
}

async function fromTool(data, id) {
    const started = process.hrtime.bigint();
    await new Promise((resolve, reject) => {
        const child = spawn(tool, ["recording", "--into", data, id, ...toolOptions], { stdio: ["ignore", "ignore", "pipe"] });
        let failure = "";
        child.stderr.on("data", (chunk) => { failure += chunk; });
        child.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`pellix-export-tool failed: ${failure}`))));
    });
    return { wallMs: Number(process.hrtime.bigint() - started) / 1e6 };
}

const median = (values) => {
    const sorted = values.filter((v) => v !== null).sort((a, b) => a - b);
    return sorted.length ? Number(sorted[Math.floor((sorted.length - 1) / 2)].toFixed(1)) : null;
};

let recordingsDir;
const pellix = await startPellix({
    prepare: ({ root, home }) => {
        recordingsDir = path.join(home, "Videos", "Pellix");
        writeSettings(root, { recordingsDir, captions: { autoTranscribe: false }, onboardingComplete: true,
            export: { format: "mp4", resolution: "p1080", fps: 30, quality: "standard", burnInCaptions: null, captionFiles: false } });
    },
});
const browser = await launchBrowser();
try {
    const movie = path.join(pellix.root, "bench.mp4");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=30:duration=${seconds}`,
        "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie]);
    const recording = await invokeAs(pellix, "main", "import_video", { path: movie });
    // The document both exports read: the one the editor opens with, saved.
    const { project } = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
    await invokeAs(pellix, "main", "save_editor", { id: recording.id, project });

    const window = await openWindow(browser, pellix, { width: 1280, height: 800 });
    await window.page.waitForSelector("aside nav button");
    await window.page.evaluate((id) => {
        const { routeStore } = window.__pellixEditor;
        routeStore.getState().openRecording(id);
        routeStore.getState().navigate("editor");
    }, recording.id);
    await window.page.waitForSelector("[data-timeline]", { timeout: 60000 });
    await window.page.keyboard.press("Control+e");

    const exports = path.join(recordingsDir, "Exports");
    const clear = () => fs.existsSync(exports) && fs.readdirSync(exports).forEach((name) => fs.rmSync(path.join(exports, name)));
    const sheet = [];
    const peer = [];
    for (let round = 0; round < rounds; round++) {
        clear();
        sheet.push(await fromSheet(window));
        clear();
        peer.push(await fromTool(dataFolder(pellix.root), recording.id));
    }
    clear();
    const cores = Number((await run("nproc")).stdout.trim());
    const load = (await run("uptime")).stdout.trim();
    const sheetWall = median(sheet.map((r) => r.wallMs));
    const toolWall = median(peer.map((r) => r.wallMs));
    console.log(JSON.stringify({
        cores, load, rounds, seconds,
        sheet: { wallMs: sheetWall, viewMs: median(sheet.map((r) => r.viewMs)), reportMs: median(sheet.map((r) => r.reportMs)),
            percentMs: median(sheet.map((r) => r.percentMs)) },
        tool: { wallMs: toolWall },
        wall_vs_tool: Number((sheetWall / toolWall).toFixed(3)),
        each: { sheet, tool: peer },
    }));
} finally {
    await browser.close();
    await pellix.stop();
}
