// The editor's timeline on a document of 1,000 kept parts and 1,000 zoom regions, in Chromium
// (through the test endpoint) and in the shell's own WebKitGTK main window (on an X server of
// the bench's own): the first paint, and a zoom region dragged at 60 moves a second, move → paint
// p50 and p95, next to a bare page moving one of 2,000 divs in the same page; with the saves and
// plans one drag sent. Prints one JSON line per engine.
//
//   PELLIX_SHELL=build/apps/desktop/pellix node bench/editor_timeline/run.mjs
//   PELLIX_SHELL=… taskset -c 0,1 node bench/editor_timeline/run.mjs     # on two cores
//   … run.mjs --engine=chromium                                            # one engine only

import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";

import { invokeAs, writeSettings } from "../../apps/desktop/ui/e2e/harness/pellix.mjs";
import { inChromium, inWebKit, pageScript } from "../page_runs.mjs";

const run = promisify(execFile);
const measure = pageScript(new URL("./measure.js", import.meta.url));
const parts = 1000;
const durationMs = parts * 1000;

// A recording as long as the document needs (a still picture at one frame a second), and its
// document of kept parts 800 ms long with 200 ms cut after each, and a zoom region in each.
async function longRecording(pellix) {
    const file = path.join(pellix.root, "long.mp4");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `color=c=gray:s=64x36:r=1:d=${durationMs / 1000}`,
        "-c:v", "libx264", "-pix_fmt", "yuv420p", file]);
    const recording = await invokeAs(pellix, "main", "import_video", { path: file });
    const { project } = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
    project.segments = Array.from({ length: parts }, (_, index) => ({ startMs: index * 1000, endMs: index * 1000 + 800, speed: 1 }));
    project.zoom.regions = Array.from({ length: parts }, (_, index) => ({
        startMs: index * 1000 + 100, endMs: index * 1000 + 700, scale: 2, focus: { type: "point", x: 0.5, y: 0.5 }, loupe: false,
    }));
    await invokeAs(pellix, "main", "save_editor", { id: recording.id, project });
    return recording;
}

const settings = ({ root, home }) => writeSettings(root, {
    recordingsDir: path.join(home, "Videos", "Pellix"),
    captions: { autoTranscribe: false },
    onboardingComplete: true,
});

const setUp = async (pellix) => ({ recordingId: (await longRecording(pellix)).id });
const runs = {
    chromium: () => inChromium({ prepare: settings, setUp, script: measure, width: 1280, height: 800 }),
    webkitgtk: () => inWebKit({ prepare: settings, setUp, script: measure }),
};

const cores = (await run("nproc")).stdout.trim();
const only = process.argv.find((argument) => argument.startsWith("--engine="))?.slice("--engine=".length);
for (const [engine, measureIn] of Object.entries(runs)) {
    if (only && only !== engine) continue;
    const figures = await measureIn();
    const ratio = figures.editor.p95 / figures.bare.p95;
    console.log(JSON.stringify({ engine, cores: Number(cores), ...figures, p95_vs_bare: Number(ratio.toFixed(2)) }));
}
