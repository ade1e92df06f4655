// Recordings made for a test by the real recording flow: `pellix-record` (PELLIX_RECORD) into an
// application data folder.

import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { waitFor } from "./pellix.mjs";

// What a killed recording's movie holds before the kill; recovery sets aside anything under 0.5 s.
const recoverableSeconds = 1.2;

// The length of the video the fragments of `movie` already on the disk hold, 0 while none does.
function videoSeconds(movie) {
    if (!fs.existsSync(movie)) return 0;
    const probe = spawnSync("ffprobe", ["-v", "error", "-select_streams", "v:0", "-show_entries", "format=duration",
        "-of", "csv=p=0", movie], { encoding: "utf8" });
    const seconds = Number.parseFloat(probe.stdout);
    return probe.status === 0 && Number.isFinite(seconds) ? seconds : 0;
}

// A recording titled `title` of the main display that `pellix-record` had begun when it was
// killed by SIGKILL: its bundle in `recordingsDir` still holds the in-progress marker and the
// first fragments of its movie, as a crash leaves them. `env` is for pellix-record (DISPLAY).
export async function killedRecording({ data, recordingsDir, title, env = process.env }) {
    const tool = process.env.PELLIX_RECORD;
    if (!tool) throw new Error("PELLIX_RECORD names pellix-record");
    const child = spawn(tool, ["record", "--display", "main", "--title", title, "--seconds", "60", "--into", data],
        { stdio: ["ignore", "ignore", "pipe"], env });
    let failure = "";
    child.stderr.on("data", (chunk) => { failure += chunk; });
    try {
        const bundle = await waitFor(() => {
            if (child.exitCode !== null) throw new Error(`pellix-record ended: ${failure}`);
            const bundles = fs.existsSync(recordingsDir) ? fs.readdirSync(recordingsDir).filter((name) => name.endsWith(".pellix")) : [];
            const begun = bundles.find((name) => fs.existsSync(path.join(recordingsDir, name, "recording.inprogress.json")));
            return begun && path.join(recordingsDir, begun);
        }, "the recording to start", 30000);
        // The movie is written in fragments of half a second, and recovery keeps only a movie of
        // at least that length: a fast machine has its first fragment on the disk well before
        // then, so the kill waits until the fragments on the disk hold over a second of video.
        const movie = path.join(bundle, "recording.mov");
        await waitFor(() => {
            if (child.exitCode !== null) throw new Error(`pellix-record ended: ${failure}`);
            return videoSeconds(movie) >= recoverableSeconds;
        }, "a second of the movie on the disk", 30000);
    } finally {
        child.kill("SIGKILL");
        await waitFor(() => child.exitCode !== null || child.signalCode !== null, "pellix-record to end");
    }
}
