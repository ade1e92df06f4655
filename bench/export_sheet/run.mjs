// An export started from the editor's export sheet, next to `pellix-export-tool recording`
// exporting the same recording with the same document and settings, turn about in the same run:
// in Chromium through the test endpoint, and in the shell's own WebKitGTK main window on an X
// server of the bench's own. measure.js gives the sheet's figures in the page, from the click on
// "Export MP4": "Exported" on screen (against the tool's start to exit), and the first progress
// (the progress view on screen, the back end's first report reaching the page, the first
// percentage above 0 on screen). Medians of the rounds; prints one JSON line per engine.
//
//   PELLIX_SHELL=build/apps/desktop/pellix PELLIX_EXPORT_TOOL=build/tools/pellix-export-tool/pellix-export-tool \
//       node bench/export_sheet/run.mjs [rounds] [seconds] [--engine=chromium|webkitgtk]
//   … taskset -c 0,1 node bench/export_sheet/run.mjs                  # on two cores

import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { startPrivateDisplay } from "../../apps/desktop/ui/e2e/harness/display.mjs";
import { dataFolder, evaluateIn, interfaceShown, invokeAs, launchBrowser, openWindow, startPellix, writeSettings } from "../../apps/desktop/ui/e2e/harness/pellix.mjs";

const run = promisify(execFile);
const numbers = process.argv.slice(2).filter((argument) => !argument.startsWith("--"));
const rounds = Number(numbers[0] ?? 3);
const seconds = Number(numbers[1] ?? 20);
const only = process.argv.find((argument) => argument.startsWith("--engine="))?.slice("--engine=".length);
const tool = process.env.PELLIX_EXPORT_TOOL;
if (!tool) throw new Error("PELLIX_EXPORT_TOOL names pellix-export-tool");
const measure = fs.readFileSync(new URL("./measure.js", import.meta.url), "utf8");

// The sheet's "Slack & web", the options the settings hold and the tool is given.
const options = { format: "mp4", resolution: "p1080", fps: 30, quality: "standard", burnInCaptions: null, captionFiles: false };
const toolOptions = ["--format", "mp4", "--resolution", "1080", "--fps", "30", "--quality", "standard"];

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

// A pellix of its own with the movie imported and its opening document saved, so that both
// exports read the same "editor.json"; `sheet()` runs measure.js in the engine's page.
async function rounded(movie, start) {
    let recordingsDir;
    const { pellix, sheet, stop } = await start(({ root, home }) => {
        recordingsDir = path.join(home, "Videos", "Pellix");
        writeSettings(root, { recordingsDir, captions: { autoTranscribe: false }, onboardingComplete: true, export: options });
    });
    try {
        const recording = await invokeAs(pellix, "main", "import_video", { path: movie });
        const { project } = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
        await invokeAs(pellix, "main", "save_editor", { id: recording.id, project });
        const exports = path.join(recordingsDir, "Exports");
        const clear = () => fs.existsSync(exports) && fs.readdirSync(exports).forEach((name) => fs.rmSync(path.join(exports, name)));
        const fromSheet = [];
        const fromPeer = [];
        for (let round = 0; round < rounds; round++) {
            clear();
            fromSheet.push(await sheet(recording.id));
            clear();
            fromPeer.push(await fromTool(dataFolder(pellix.root), recording.id));
        }
        clear();
        return { fromSheet, fromPeer };
    } finally {
        await stop();
    }
}

const inScript = (id) => `const recordingId = ${JSON.stringify(id)};\n${measure}`;

async function chromium(prepare) {
    const pellix = await startPellix({ prepare });
    const browser = await launchBrowser();
    const window = await openWindow(browser, pellix, { width: 1280, height: 800 });
    await window.page.waitForSelector("aside nav button");
    return {
        pellix,
        sheet: (id) => window.page.evaluate(([body, value]) => new Function("recordingId", `return (async () => {${body}})();`)(value), [measure, id]),
        stop: async () => {
            await browser.close();
            await pellix.stop();
        },
    };
}

async function webkitgtk(prepare) {
    const screen = await startPrivateDisplay();
    const pellix = await startPellix({ env: { DISPLAY: screen.display }, prepare });
    await interfaceShown(pellix, "main", 60000);
    return {
        pellix,
        sheet: (id) => evaluateIn(pellix, "main", inScript(id)),
        stop: async () => {
            await pellix.stop();
            await screen.stop();
        },
    };
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-export-sheet-bench-"));
try {
    const movie = path.join(scratch, "bench.mp4");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc2=size=1920x1080:rate=30:duration=${seconds}`,
        "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
        "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie]);
    const cores = Number((await run("nproc")).stdout.trim());
    for (const [engine, start] of [["chromium", chromium], ["webkitgtk", webkitgtk]]) {
        if (only && only !== engine) continue;
        const { fromSheet, fromPeer } = await rounded(movie, start);
        const load = (await run("uptime")).stdout.trim();
        const sheetWall = median(fromSheet.map((r) => r.wallMs));
        const toolWall = median(fromPeer.map((r) => r.wallMs));
        console.log(JSON.stringify({
            engine, cores, load, rounds, seconds,
            sheet: { wallMs: sheetWall, viewMs: median(fromSheet.map((r) => r.viewMs)), reportMs: median(fromSheet.map((r) => r.reportMs)),
                percentMs: median(fromSheet.map((r) => r.percentMs)) },
            tool: { wallMs: toolWall },
            wall_vs_tool: Number((sheetWall / toolWall).toFixed(3)),
            each: { sheet: fromSheet.map((r) => Math.round(r.wallMs)), tool: fromPeer.map((r) => Math.round(r.wallMs)) },
        }));
    }
} finally {
    fs.rmSync(scratch, { recursive: true, force: true });
}
