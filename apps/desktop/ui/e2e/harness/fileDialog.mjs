// The shell's real GTK file dialog answered by xdotool on the X server of DISPLAY: found by its
// title, given the keyboard, and the file's path typed into its location field.

import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { waitFor } from "./pellix.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function answerFileDialog(title, file) {
    const id = await waitFor(async () => (await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`])
        .then(({ stdout }) => stdout.trim().split("\n")[0], () => "")), `the "${title}" dialog`, 60000);
    await run("xdotool", ["windowfocus", "--sync", id]);
    // The dialog fills its folder view after it shows; keys sent before it settles can be lost.
    await sleep(2000);
    for (const step of [["key", "--clearmodifiers", "ctrl+l"], 500, ["key", "--clearmodifiers", "ctrl+a"], ["type", "--delay", "15", file], 500, ["key", "Return"]]) {
        if (typeof step === "number") await sleep(step);
        else await run("xdotool", step);
    }
}
