// The edit tab's transcript editor on a transcript of 10,000 words (one in ten a filler word,
// the document cut into 100 kept parts), in Chromium (through the test endpoint) and in the
// shell's own WebKitGTK main window (on an X server of the bench's own): the first render of the
// word buttons, a shift-click selection (click → paint), and the filler scan an edit of the kept
// parts starts (edit → paint), p50 and p95, next to a bare page of 10,000 buttons doing the same
// in the same page. Prints one JSON line per engine.
//
//   PELLIX_SHELL=build/apps/desktop/pellix node bench/transcript_editor/run.mjs
//   PELLIX_SHELL=… taskset -c 0,1 node bench/transcript_editor/run.mjs     # on two cores
//   … run.mjs --engine=chromium                                              # one engine only

import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { invokeAs, readySettings, writeSettings } from "../../apps/desktop/ui/e2e/harness/pellix.mjs";
import { inChromium, inWebKit, pageScript } from "../page_runs.mjs";

const run = promisify(execFile);
const measure = pageScript(new URL("./measure.js", import.meta.url));
const words = 10000;
const wordMs = 400;
const durationMs = words * wordMs;
const vocabulary = ["so", "this", "is", "where", "we", "open", "the", "settings", "page"];

// A recording as long as the words (a still picture at one frame a second) with its transcript,
// ten words a segment, and a document of 100 kept parts with 4 s cut after each.
async function transcribedRecording(pellix) {
    const file = path.join(pellix.root, "long.mp4");
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `color=c=gray:s=64x36:r=1:d=${durationMs / 1000}`,
        "-c:v", "libx264", "-pix_fmt", "yuv420p", file]);
    const recording = await invokeAs(pellix, "main", "import_video", { path: file });
    const segments = [];
    for (let first = 0; first < words; first += 10) {
        const list = Array.from({ length: 10 }, (_, i) => {
            const index = first + i;
            return { startMs: index * wordMs, endMs: index * wordMs + 300, text: index % 10 === 5 ? "um" : vocabulary[index % vocabulary.length] };
        });
        segments.push({ speaker: "you", startMs: list[0].startMs, endMs: list[9].endMs, text: list.map((w) => w.text).join(" "), words: list });
    }
    fs.writeFileSync(path.join(recording.bundlePath, "transcript.json"), JSON.stringify({ locale: "en-US", createdAt: "2026-01-01T00:00:00Z", segments }));
    const { project } = await invokeAs(pellix, "main", "load_editor", { id: recording.id });
    const part = durationMs / 100;
    project.segments = Array.from({ length: 100 }, (_, index) => ({ startMs: index * part, endMs: index * part + part - 4000, speed: 1 }));
    await invokeAs(pellix, "main", "save_editor", { id: recording.id, project });
    return recording;
}

const settings = ({ root, home }) => writeSettings(root, readySettings(home));

const setUp = async (pellix) => ({ recordingId: (await transcribedRecording(pellix)).id, words });
const runs = {
    chromium: () => inChromium({ prepare: settings, setUp, script: measure, width: 1280, height: 800 }),
    webkitgtk: () => inWebKit({ prepare: settings, setUp, script: measure }),
};

const cores = (await run("nproc")).stdout.trim();
const only = process.argv.find((argument) => argument.startsWith("--engine="))?.slice("--engine=".length);
const ratio = (a, b) => Number((a / b).toFixed(2));
for (const [engine, measureIn] of Object.entries(runs)) {
    if (only && only !== engine) continue;
    const figures = await measureIn();
    const { editor, bare } = figures;
    console.log(JSON.stringify({
        engine, cores: Number(cores), ...figures,
        vs_bare: {
            firstRender: ratio(editor.firstRenderMs, bare.firstRenderMs),
            selectionP95: ratio(editor.selection.p95, bare.selection.p95),
            scanP95: ratio(editor.scan.p95, bare.scan.p95),
        },
    }));
}
