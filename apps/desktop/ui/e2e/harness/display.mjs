// An X server of the test's own (Xvfb, as scripts/test.sh starts them), optionally with openbox
// as its window manager, so that moving and resizing windows behave as on a desktop and no
// other test's windows are in the way. X tools run against it with `x(...)`.

import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { encodePng } from "./png.mjs";
import { waitFor } from "./pellix.mjs";

const run = promisify(execFile);

export async function startPrivateDisplay({ windowManager = true, compositor = false } = {}) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), "pellix-display-"));
    const numberFile = path.join(folder, "display");
    const server = spawn("sh", ["-c", `exec Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"${numberFile}"`], {
        stdio: ["ignore", "ignore", fs.openSync(path.join(folder, "xvfb.log"), "w")],
    });
    const number = await waitFor(() => {
        const text = fs.existsSync(numberFile) ? fs.readFileSync(numberFile, "utf8").trim() : "";
        return /^\d+$/.test(text) && text;
    }, "the private X server");
    const display = `:${number}`;
    const env = { ...process.env, DISPLAY: display };
    const x = async (program, args) => (await run(program, args, { env })).stdout;
    let manager = null;
    if (windowManager) {
        manager = spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
        await waitFor(async () => (await x("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"]).catch(() => "")).includes("window id"),
            "openbox");
    }
    // A compositing manager, for windows that are see-through: without one GTK draws them opaque.
    let composer = null;
    if (compositor) {
        composer = spawn("xcompmgr", [], { env, stdio: "ignore" });
        await waitFor(async () => (await x("xwininfo", ["-root", "-tree"]).catch(() => "")).includes('"xcompmgr"'), "xcompmgr");
    }
    return {
        display, env, x,
        async stop() {
            for (const child of [composer, manager, server]) {
                if (child && child.exitCode === null) {
                    child.kill("SIGTERM");
                    await waitFor(() => child.exitCode !== null || child.signalCode !== null, "an X program to end");
                }
            }
            fs.rmSync(folder, { recursive: true, force: true });
        },
    };
}

// The X window whose WM_WINDOW_ROLE is `role` (the shell sets it to the window's label).
export async function windowOfRole(screen, role) {
    return waitFor(async () => {
        const ids = (await screen.x("xdotool", ["search", "--onlyvisible", "--name", "."]).catch(() => "")).split("\n").filter(Boolean);
        for (const id of ids) {
            const property = await screen.x("xprop", ["-id", id, "WM_WINDOW_ROLE"]).catch(() => "");
            if (property.includes(`"${role}"`)) return id;
        }
        return null;
    }, `the window of role ${role}`);
}

// Raises and focuses the window. The window manager maps a window it activates in its own time,
// and focusing one that is not viewable yet fails (BadMatch), so a failed try is tried again.
export async function focusWindow(screen, id) {
    let failure = null;
    await waitFor(async () => {
        try {
            await screen.x("xdotool", ["windowactivate", "--sync", id]);
            await screen.x("xdotool", ["windowfocus", "--sync", id]);
            return true;
        } catch (error) {
            failure = error;
            return false;
        }
    }, `the window ${id} to take the focus`).catch((error) => {
        throw new Error(`${error.message}: ${failure?.message ?? ""}`);
    });
}

// Inner geometry as xwininfo reports it.
export async function geometryOf(screen, id) {
    const text = await screen.x("xwininfo", ["-id", id]);
    const value = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(text)[1]);
    return { x: value("Absolute upper-left X"), y: value("Absolute upper-left Y"), width: value("Width"), height: value("Height") };
}

// The window's picture, as ImageMagick's import takes it.
export async function windowShot(screen, id, file) {
    // Eight-bit RGB whatever the picture holds, so the tests read it plainly.
    await run("import", ["-window", id, "-depth", "8", `PNG24:${file}`], { env: screen.env });
    return fs.readFileSync(file);
}

// The window's own pixels with their alpha, as xwd reads them: a see-through window's picture
// in the server, before anything is drawn under it. Eight-bit premultiplied ARGB, as the shell's
// windows with an alpha channel hold them; an opaque window's alpha is 255.
export async function windowPixels(screen, id) {
    const { stdout } = await run("xwd", ["-id", id, "-silent"], { env: screen.env, encoding: "buffer", maxBuffer: 64 << 20 });
    const field = (index) => stdout.readUInt32BE(index * 4);
    const [headerSize, depth, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] =
        [field(0), field(3), field(4), field(5), field(7), field(11), field(12), field(19)];
    if (![24, 32].includes(depth) || bitsPerPixel !== 32) throw new Error(`window ${id} has depth ${depth}, ${bitsPerPixel} bits a pixel`);
    const start = headerSize + colours * 12;
    return {
        width, height, raw: stdout,
        pixel(x, y) {
            const at = start + y * bytesPerLine + x * 4;
            const value = byteOrder === 0 ? stdout.readUInt32LE(at) : stdout.readUInt32BE(at);
            return [(value >>> 16) & 255, (value >>> 8) & 255, value & 255, depth === 32 ? value >>> 24 : 255];
        },
    };
}

// A see-through window's pixels over a grey checkerboard, as a picture for the developers.
export async function windowPicture(screen, id, file) {
    const pixels = await windowPixels(screen, id);
    const png = encodePng(pixels.width, pixels.height, (x, y) => {
        const [r, g, b, a] = pixels.pixel(x, y);
        const under = ((x >> 4) + (y >> 4)) % 2 ? 187 : 255;
        const over = (value) => Math.round(value + under * (1 - a / 255));
        return [over(r), over(g), over(b), 255];
    });
    fs.writeFileSync(file, png);
}
