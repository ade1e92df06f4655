// What the test seat's audio server plays, as its null sink's monitor hears it (parec, 16 kHz
// mono), and the power of a tone in it.

import { spawn } from "node:child_process";

import { waitFor } from "./pellix.mjs";

// Runs `during()` while parec listens; answers the samples heard, from before its start until
// 2 s after its end: the null sink plays with a delay, so what was played reaches its monitor a
// moment later.
export async function heardDuring(during) {
    const heard = [];
    const recorder = spawn("parec", ["--device=pellix_null.monitor", "--raw", "--format=s16le", "--rate=16000", "--channels=1",
        "--latency-msec=50"], { stdio: ["ignore", "pipe", "inherit"] });
    recorder.stdout.on("data", (chunk) => heard.push(chunk));
    const ended = new Promise((resolve) => recorder.on("exit", resolve));
    try {
        await waitFor(() => heard.length > 0, "parec recording", 30000);
        await during();
        await new Promise((resolve) => setTimeout(resolve, 2000));
    } finally {
        recorder.kill("SIGTERM");
        await ended;
    }
    const bytes = Buffer.concat(heard);
    const samples = new Float64Array(Math.floor(bytes.length / 2));
    for (let index = 0; index < samples.length; index++) samples[index] = bytes.readInt16LE(index * 2) / 32768;
    return samples;
}

// The power of `frequency` in 16 kHz mono samples (Goertzel), per sample.
export function tonePower(samples, frequency, rate = 16000) {
    const coefficient = 2 * Math.cos((2 * Math.PI * frequency) / rate);
    let previous = 0;
    let before = 0;
    for (const sample of samples) {
        const next = sample + coefficient * previous - before;
        before = previous;
        previous = next;
    }
    return (previous * previous + before * before - coefficient * previous * before) / samples.length;
}
