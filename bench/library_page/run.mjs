// The library page on 10,000 recordings (bench/library_filler.hpp, one thumbnail hard-linked into
// every bundle), in Chromium (through the test endpoint) and in the shell's own WebKitGTK main
// window (on an X server of the bench's own): 5 s of scrolling its grid (frame intervals p50, p95
// and max, frames a second, the most document nodes), searches of moderate words typed 80 ms a
// key (last key → the answer painted), next to a plain grid of all 10,000 cards scrolled the same
// way in the same page. Prints one JSON line per engine.
//
//   PELLIX_SHELL=build/apps/desktop/pellix node bench/library_page/run.mjs
//   PELLIX_SHELL=… taskset -c 0,1 node bench/library_page/run.mjs     # on two cores
//   … run.mjs --engine=chromium                                        # one engine only
//
// The filler is build/bench/pellix-library-page-fill, beside the shell's build (or
// PELLIX_LIBRARY_PAGE_FILL). The library is made once per run, in a folder removed at the end,
// or once in PELLIX_LIBRARY_PAGE_BENCH_DIR when it is set, and used again.

import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { dataFolder, writeSettings } from "../../apps/desktop/ui/e2e/harness/pellix.mjs";
import { inChromium, inWebKit, pageScript } from "../page_runs.mjs";

const run = promisify(execFile);
const measure = pageScript(new URL("./measure.js", import.meta.url));
const filler = process.env.PELLIX_LIBRARY_PAGE_FILL
    ?? path.join(path.dirname(process.env.PELLIX_SHELL), "..", "..", "bench", "pellix-library-page-fill");

const keptFolder = process.env.PELLIX_LIBRARY_PAGE_BENCH_DIR;
if (keptFolder) fs.mkdirSync(keptFolder, { recursive: true });
const folder = keptFolder ?? fs.mkdtempSync(path.join(os.tmpdir(), "pellix-library-page-"));
const recordings = path.join(folder, "Videos", "Pellix");
const kept = path.join(folder, "kept");
const thumbnail = path.join(folder, "thumbnail.jpg");
if (!fs.existsSync(thumbnail)) await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360", "-frames:v", "1", thumbnail]);
const filled = JSON.parse((await run(filler, [kept, recordings, thumbnail], { maxBuffer: 1 << 24 })).stdout);
const bundleNames = fs.readdirSync(recordings).filter((name) => name.endsWith(".pellix"));

const settings = ({ root }) => {
    writeSettings(root, { recordingsDir: recordings, captions: { autoTranscribe: false }, onboardingComplete: true });
    fs.copyFileSync(path.join(kept, "library.sqlite"), path.join(dataFolder(root), "library.sqlite"));
};

const setUp = async () => ({ bundleNames, words: filled.moderateWords });
const runs = {
    chromium: () => inChromium({ prepare: settings, setUp, script: measure }),
    webkitgtk: () => inWebKit({ prepare: settings, setUp, script: measure }),
};

try {
    const cores = (await run("nproc")).stdout.trim();
    const load = (await run("uptime")).stdout.trim();
    const only = process.argv.find((argument) => argument.startsWith("--engine="))?.slice("--engine=".length);
    for (const [engine, measureIn] of Object.entries(runs)) {
        if (only && only !== engine) continue;
        const figures = await measureIn();
        console.log(JSON.stringify({ engine, cores: Number(cores), recordings: filled.recordings, load, ...figures }));
    }
} finally {
    if (!keptFolder) fs.rmSync(folder, { recursive: true, force: true });
}
