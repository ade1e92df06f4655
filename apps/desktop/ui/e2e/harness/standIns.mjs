// Stand-ins for the desktop programs `pellix` hands files to, which record what they were given:
// an `xdg-open` first on PATH, and a file manager (pellix-test-file-manager, named by
// PELLIX_TEST_FILE_MANAGER) on a private session bus of its own.

import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

import { waitFor } from "./pellix.mjs";

// `folder` goes first on PATH; `opened()` lists the arguments of each start, one line a start.
export function testOpener() {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-opener-"));
    const log = path.join(folder, "opened.txt");
    fs.writeFileSync(path.join(folder, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${log}'\n`, { mode: 0o755 });
    return {
        folder,
        opened: () => (fs.existsSync(log) ? fs.readFileSync(log, "utf8").split("\n").filter(Boolean) : []),
        remove: () => fs.rmSync(folder, { recursive: true, force: true }),
    };
}

// `address` is the bus's, for DBUS_SESSION_BUS_ADDRESS; `shown` holds the URI list of each
// ShowItems call so far.
export async function testFileManager() {
    const tool = process.env.PELLIX_TEST_FILE_MANAGER;
    if (!tool) throw new Error("PELLIX_TEST_FILE_MANAGER names pellix-test-file-manager");
    const child = spawn(tool, [], { stdio: ["pipe", "pipe", "inherit"] });
    const lines = readline.createInterface({ input: child.stdout });
    const shown = [];
    const address = await new Promise((resolve, reject) => {
        lines.once("line", (line) => {
            lines.on("line", (call) => shown.push(JSON.parse(call)));
            resolve(line.trim());
        });
        child.once("exit", (code) => reject(new Error(`pellix-test-file-manager ended with ${code}`)));
    });
    return {
        address, shown,
        async stop() {
            child.stdin.end();
            await waitFor(() => child.exitCode !== null || child.signalCode !== null, "pellix-test-file-manager to end");
        },
    };
}
