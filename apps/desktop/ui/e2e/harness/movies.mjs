// Small movies for the interface's tests, made by ffmpeg from its own test sources: a picture
// alone, with a tone, or with a one-channel track of speech spoken by espeak-ng at given times
// (one channel, so an import takes it for the microphone); and a camera movie of a drawn person,
// by pellix-test-face-movie (PELLIX_TEST_FACE_MOVIE).

import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

const picture = (seconds) => ["-f", "lavfi", "-i", `testsrc2=size=640x360:rate=30:duration=${seconds}`];
const video = ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"];

// A moving test card at 640 × 360 and 30 frames a second with a 440 Hz tone.
export async function toneMovie(file, seconds = 6) {
    await run("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", `testsrc=s=640x360:r=30:d=${seconds}`,
        "-f", "lavfi", "-i", `sine=frequency=440:duration=${seconds}`, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", file]);
    return file;
}

export async function silentMovie(file, seconds = 3) {
    await run("ffmpeg", ["-y", "-loglevel", "error", ...picture(seconds), ...video, file]);
    return file;
}

// `words` is [[text, atSeconds], ...]; the speech track lasts `seconds`.
export async function spokenMovie(file, words, seconds) {
    const folder = fs.mkdtempSync(path.join(path.dirname(file), "speech-"));
    const placed = [];
    for (const [index, [text, at]] of words.entries()) {
        const said = path.join(folder, `said-${index}.wav`);
        const padded = path.join(folder, `padded-${index}.wav`);
        // The voice and pace the recogniser's own tests use.
        await run("espeak-ng", ["-v", "en-us+m1", "-s", "150", "-w", said, text]);
        await run("sox", [said, "-r", "48000", "-c", "1", padded, "pad", String(at), "0"]);
        placed.push(padded);
    }
    const speech = path.join(folder, "speech.wav");
    const mixed = placed.length > 1 ? ["-m", ...placed] : placed;
    await run("sox", [...mixed, speech, "pad", "0", String(seconds)]);
    await run("ffmpeg", ["-y", "-loglevel", "error", ...picture(seconds), "-i", speech, ...video,
        "-c:a", "aac", "-ac", "1", "-t", String(seconds), file]);
    fs.rmSync(folder, { recursive: true, force: true });
    return file;
}

// A movie as a recording has it: the picture, a stereo 440 Hz tone on its first audio track (the
// system audio) and a mono 880 Hz tone on its second (the microphone), both AAC.
export async function twoToneMovie(file, seconds) {
    await run("ffmpeg", ["-y", "-loglevel", "error", ...picture(seconds),
        "-f", "lavfi", "-i", `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
        "-f", "lavfi", "-i", `sine=frequency=880:sample_rate=48000:duration=${seconds}`,
        "-map", "0:v", "-map", "1:a", "-map", "2:a", ...video, "-c:a", "aac", "-ac:a:0", "2", "-ac:a:1", "1", file]);
    return file;
}

// A face over a neck and shoulders before a flat wall, 640 × 360, as a recording's "webcam.mov".
export async function personMovie(file, seconds = 2) {
    const tool = process.env.PELLIX_TEST_FACE_MOVIE;
    if (!tool) throw new Error("PELLIX_TEST_FACE_MOVIE names pellix-test-face-movie");
    await run(tool, [file, String(seconds)]);
    return file;
}

// A still picture of fine squares at 640 × 360 and 30 frames a second, on which a blur shows as
// the detail gone, with a silent stereo track first (the system audio) and, given `groups`
// ([[atSeconds, "one two three"], ...]), a mono track second (the microphone) of those words
// spoken by espeak-ng one by one, each group's words 120 ms apart from its time, silence between.
// Answers the file and each word's start and end in ms, where its sound begins and ends.
export async function wordsMovie(file, groups, seconds) {
    const folder = fs.mkdtempSync(path.join(path.dirname(file), "words-"));
    const pieces = [];
    const words = [];
    let at = 0;
    const silence = async (ms) => {
        if (ms <= 0) return;
        const piece = path.join(folder, `piece-${pieces.length}.wav`);
        await run("sox", ["-n", "-r", "48000", "-c", "1", "-b", "16", piece, "trim", "0", String(ms / 1000)]);
        pieces.push(piece);
        at += ms;
    };
    for (const [startSeconds, text] of groups ?? []) {
        await silence(Math.round(startSeconds * 1000) - at);
        for (const [index, said] of text.split(" ").entries()) {
            if (index > 0) await silence(120);
            const raw = path.join(folder, `raw-${words.length}.wav`);
            const piece = path.join(folder, `piece-${pieces.length}.wav`);
            await run("espeak-ng", ["-v", "en-us+m1", "-s", "150", "-w", raw, said]);
            // The word's own sound, without the quiet espeak-ng puts around it.
            await run("sox", [raw, "-r", "48000", "-c", "1", "-b", "16", piece, "silence", "1", "0.01", "1%", "reverse", "silence", "1", "0.01", "1%", "reverse"]);
            const { stdout } = await run("soxi", ["-s", piece]);
            const ms = Math.round(Number(stdout.trim()) / 48);
            pieces.push(piece);
            words.push({ startMs: at, endMs: at + ms, text: said });
            at += ms;
        }
    }
    const audio = [];
    if (groups) {
        await silence(seconds * 1000 - at);
        const speech = path.join(folder, "speech.wav");
        await run("sox", [...pieces, speech]);
        audio.push("-i", speech);
    }
    await run("ffmpeg", ["-y", "-loglevel", "error", "-f", "lavfi", "-i",
        `color=c=black:s=640x360:r=30:d=${seconds},format=rgb24,geq=r='30+200*mod(floor(X/6)+floor(Y/6)\\,2)':g='30+200*mod(floor(X/6)+floor(Y/6)\\,2)':b=128`,
        "-f", "lavfi", "-i", `anullsrc=channel_layout=stereo:sample_rate=48000:duration=${seconds}`, ...audio,
        "-map", "0:v", "-map", "1:a", ...(groups ? ["-map", "2:a"] : []), ...video, "-c:a", "aac", "-t", String(seconds), file]);
    fs.rmSync(folder, { recursive: true, force: true });
    return { file, words };
}
