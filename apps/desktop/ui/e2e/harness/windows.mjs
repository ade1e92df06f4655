// A window of another program, as pellix-test-window (PELLIX_TEST_WINDOW) shows it on the X
// server of DISPLAY, filled with `colour` (RRGGBB) when given: `id` is its X window; `close` ends
// the program.

import { spawn } from "node:child_process";
import readline from "node:readline";

import { waitFor } from "./pellix.mjs";

export async function otherWindow(width, height, title, colour) {
    const args = [String(width), String(height), title, ...(colour ? [colour] : [])];
    const child = spawn(process.env.PELLIX_TEST_WINDOW, args, { stdio: ["pipe", "pipe", "inherit"] });
    const lines = readline.createInterface({ input: child.stdout });
    const id = await new Promise((resolve, reject) => {
        lines.once("line", (line) => resolve(line.trim()));
        child.once("exit", (code) => reject(new Error(`pellix-test-window ended with ${code}`)));
    });
    return {
        id,
        async close() {
            child.stdin.end();
            child.kill("SIGTERM");
            await waitFor(() => child.exitCode !== null || child.signalCode !== null, "pellix-test-window to end");
        },
    };
}
