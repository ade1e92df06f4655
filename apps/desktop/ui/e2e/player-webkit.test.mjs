// The preview player in the shell's own WebKitGTK main window, on an X server of the test's own
// and the audio server of a test seat: an imported movie with a 440 Hz tone plays through the
// asset scheme to its end, its sound (from the track's own audio element) heard by parec on the
// server's null sink monitor while it plays and silence once paused, and the canvas's drawn
// frames, read through /test/eval, rise while it plays.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { openEditorInView } from "./harness/editor.mjs";
import { toneMovie } from "./harness/movies.mjs";
import { evaluateIn, invokeAs, waitFor } from "./harness/pellix.mjs";
import { startInRealWindows } from "./harness/realWindows.mjs";

const rate = 16000;
let screen;
let pellix;

before(async () => {
    ({ screen, pellix } = await startInRealWindows());
});

after(async () => {
    await pellix?.stop();
    await screen?.stop();
});

const inView = (script) => evaluateIn(pellix, "main", script);

// The level in dBFS of 16-bit mono samples from `from` to `to` seconds into `samples`.
function levelOf(samples, from, to) {
    let sum = 0;
    let count = 0;
    for (let i = Math.max(0, Math.floor(from * rate)); i < Math.min(samples.length, Math.floor(to * rate)); i++) {
        sum += (samples[i] / 32768) ** 2;
        count++;
    }
    return count === 0 ? -Infinity : 10 * Math.log10(sum / count || 1e-12);
}

test("in the real main window the movie plays to its end with its sound heard, silent once paused, drawing frames", async () => {
    const recording = await invokeAs(pellix, "main", "import_video", { path: await toneMovie(path.join(pellix.root, "tone.mp4"), 8) });
    await openEditorInView(pellix, recording);
    await waitFor(() => inView("return document.querySelector('[data-preview-state]')?.dataset.previewState === 'loaded' "
        + "&& [...document.querySelectorAll('audio[data-audio-track]')].some((track) => track.readyState >= 2);"), "the player and its track loaded", 30000);

    const capture = path.join(pellix.root, "heard.raw");
    const parec = spawn("parec", ["-d", "@DEFAULT_MONITOR@", "--format=s16le", `--rate=${rate}`, "--channels=1", "--latency-msec=50", capture], { stdio: "ignore" });
    const begun = Date.now();
    try {
        await waitFor(() => fs.existsSync(capture) && fs.statSync(capture).size > rate, "parec to record", 15000);
        const heardFrom = (Date.now() - begun) / 1000;
        const drawnBefore = Number(await inView("return document.querySelector('[data-preview-canvas]').dataset.drawnFrames ?? 0;"));
        await inView("window.__pellixEditor.editorStore.getState().setPlaying(true); return true;");
        const playedAt = (Date.now() - begun) / 1000;
        await waitFor(() => inView("return window.__pellixEditor.editorStore.getState().playing;"), "playing");
        await waitFor(async () => !(await inView("return window.__pellixEditor.editorStore.getState().playing;")), "the end of the movie", 60000);
        const endedAt = (Date.now() - begun) / 1000;
        const end = await inView("const v = document.querySelector('[data-screen-video]'); return [v.currentTime, v.duration, v.paused];");
        assert.ok(end[2] && end[0] >= end[1] - 0.1, `stopped at ${end[0]} of ${end[1]} s`);
        const drawn = Number(await inView("return document.querySelector('[data-preview-canvas]').dataset.drawnFrames;")) - drawnBefore;
        assert.ok(drawn > 30, `${drawn} frames drawn while playing`);
        // Paused: the sound stops (the audio server takes a moment to drain).
        await new Promise((resolve) => setTimeout(resolve, 2500));
        parec.kill();
        await new Promise((resolve) => parec.on("exit", resolve));
        const bytes = fs.readFileSync(capture);
        const samples = new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 2));
        const recorded = samples.length / rate;
        // The sound starts a moment after play() (about 1.5 s into a null sink here): the loudest
        // second while playing is the tone, the last second of the pause is silence.
        let loudest = -Infinity;
        for (let at = playedAt; at + 1 <= endedAt; at += 0.25) loudest = Math.max(loudest, levelOf(samples, at, at + 1));
        const quiet = levelOf(samples, recorded - 1, recorded);
        const before = levelOf(samples, heardFrom, playedAt);
        assert.ok(loudest > -30, `the tone at ${loudest.toFixed(1)} dBFS while playing (before ${before.toFixed(1)})`);
        assert.ok(quiet < -50, `paused at ${quiet.toFixed(1)} dBFS`);
        console.log(`# heard ${loudest.toFixed(1)} dBFS playing, ${quiet.toFixed(1)} dBFS paused; ${drawn} frames drawn in ${(endedAt - playedAt).toFixed(1)} s`);

        // Played to its end, the movie still goes where the playhead is put, and is drawn there.
        const drawnAtEnd = Number(await inView("return document.querySelector('[data-preview-canvas]').dataset.drawnFrames;"));
        await inView("window.__pellixEditor.editorStore.getState().setCurrent(2000); return true;");
        await waitFor(() => inView("const v = document.querySelector('[data-screen-video]'); "
            + "return !v.seeking && v.readyState >= 2 && Math.abs(v.currentTime - 2) < 0.05;"), "the movie at 2 s after its end", 20000);
        await waitFor(async () => Number(await inView("return document.querySelector('[data-preview-canvas]').dataset.drawnFrames;")) > drawnAtEnd,
            "a frame drawn at 2 s", 10000);
        assert.equal(await inView("return window.__pellixEditor.editorStore.getState().currentMs;"), 2000);
        // And it plays again from there.
        await inView("window.__pellixEditor.editorStore.getState().setPlaying(true); return true;");
        await waitFor(() => inView("return document.querySelector('[data-screen-video]').currentTime > 3;"), "playing again from 2 s", 20000);
        await inView("window.__pellixEditor.editorStore.getState().setPlaying(false); return true;");
    } finally {
        parec.kill();
    }
});
