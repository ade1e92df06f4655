// The interface in the shell's own WebKitGTK windows, on an X server of the test's own with
// openbox: the main window's size and its limit, the palette in a light and a dark GTK setting
// (read in the view through the endpoint's /test/eval and in the window's pixels), no console
// error, and a drag region that moves the window.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { geometryOf, startPrivateDisplay, windowOfRole, windowShot } from "./harness/display.mjs";
import { decodePng, near, rgbOf } from "./harness/png.mjs";
import { evaluateIn as evaluate, shotFolder, startPellix, waitFor } from "./harness/pellix.mjs";

let screen;

before(async () => { screen = await startPrivateDisplay(); });
after(async () => { await screen?.stop(); });

// pellix on the private display, its main window's page shown.
async function startOnScreen({ dark = false } = {}) {
    const pellix = await startPellix({
        env: { DISPLAY: screen.display },
        prepare: ({ config }) => {
            if (!dark) return;
            fs.mkdirSync(path.join(config, "gtk-3.0"));
            fs.writeFileSync(path.join(config, "gtk-3.0", "settings.ini"),
                "[Settings]\ngtk-application-prefer-dark-theme=1\ngtk-theme-name=Adwaita-dark\n");
        },
    });
    await waitFor(() => evaluate(pellix, "main", "return document.getElementById('root')?.childElementCount > 0;").catch(() => false),
        "the interface in the main window");
    return pellix;
}

const palette = `return {
  dark: matchMedia("(prefers-color-scheme: dark)").matches,
  surface: getComputedStyle(document.documentElement).getPropertyValue("--surface").trim(),
  body: getComputedStyle(document.body).backgroundColor,
};`;

function consoleFaults(pellix) {
    return pellix.log().split("\n").filter((line) => line.includes("page console"));
}

for (const [scheme, dark, hex, rgb] of [["light", false, "#f6f6f8", "rgb(246, 246, 248)"], ["dark", true, "#111116", "rgb(17, 17, 22)"]]) {
    test(`the main window shows the ${scheme} palette of a ${scheme} GTK setting`, async () => {
        const pellix = await startOnScreen({ dark });
        try {
            assert.deepEqual(await evaluate(pellix, "main", palette), { dark, surface: hex, body: rgb });
            const id = await windowOfRole(screen, "main");
            // The view's first frame reaches the window's pixels some time after the page ran.
            let pixel;
            await waitFor(async () => {
                const png = await windowShot(screen, id, path.join(shotFolder("webkit-theme"), `main-${scheme}.png`));
                const picture = decodePng(png);
                // Low and beside the onboarding page's centred column, which a fresh home shows.
                pixel = picture.pixel(20, picture.height - 20);
                return near(pixel, rgbOf(hex));
            }, "the page's pixels", 30000).catch(() => {});
            assert.ok(near(pixel, rgbOf(hex)), `${scheme}: ${pixel} is not ${hex}`);
            assert.deepEqual(consoleFaults(pellix), []);
        } finally {
            await pellix.stop();
        }
    });
}

test("the main window opens at 1120 × 740, cannot be made smaller than 900 × 600, and moves by its drag region", async () => {
    const pellix = await startOnScreen();
    try {
        // WebKitGTK holds the page to the policy sent as a response header.
        const refused = await evaluate(pellix, "main", `
            const seen = [];
            document.addEventListener("securitypolicyviolation", (event) => seen.push(event.effectiveDirective));
            const fetched = await fetch("http://example.invalid/").then(() => "answered", () => "refused");
            await new Promise((resolve) => setTimeout(resolve, 50));
            return { fetched, seen };`);
        assert.deepEqual(refused, { fetched: "refused", seen: ["connect-src"] });

        const id = await windowOfRole(screen, "main");
        const opened = await geometryOf(screen, id);
        assert.deepEqual([opened.width, opened.height], [1120, 740]);
        // The configured 32 × 32 icon, as no window sets its own.
        assert.match(await screen.x("xprop", ["-id", id, "_NET_WM_ICON"]), /Icon \(32 x 32\)/);
        const listed = await (await pellix.request("/test/windows")).json();
        const main = listed.find((window) => window.label === "main");
        assert.equal(main.route, "index.html");
        assert.equal(main.mapped, true);
        assert.deepEqual([main.width, main.height], [1120, 740]);

        await screen.x("xdotool", ["windowsize", id, "500", "300"]);
        await new Promise((resolve) => setTimeout(resolve, 500));
        const shrunk = await geometryOf(screen, id);
        assert.ok(shrunk.width >= 900 && shrunk.height >= 600, `shrunk to ${shrunk.width} × ${shrunk.height}`);
        await screen.x("xdotool", ["windowsize", id, "1120", "740"]);
        await new Promise((resolve) => setTimeout(resolve, 300));

        // Pressed in the header, away from its word mark, and dragged by (150, 90).
        const before = await geometryOf(screen, id);
        const [startX, startY] = [before.x + 600, before.y + 24];
        await screen.x("xdotool", ["mousemove", String(startX), String(startY)]);
        await screen.x("xdotool", ["mousedown", "1"]);
        for (let step = 1; step <= 10; step++) {
            await screen.x("xdotool", ["mousemove", String(startX + 15 * step), String(startY + 9 * step)]);
            await new Promise((resolve) => setTimeout(resolve, 30));
        }
        // The window manager follows the pointer as it gets to it; released before it has caught
        // up with the last motion, a loaded machine's drag ends short of it.
        const arrived = () => waitFor(async () => {
            const now = await geometryOf(screen, id);
            return Math.abs(now.x - before.x - 150) <= 4 && Math.abs(now.y - before.y - 90) <= 4 && now;
        }, "the window to move", 5000).catch(async () => geometryOf(screen, id));
        await arrived();
        await screen.x("xdotool", ["mouseup", "1"]);
        const moved = await arrived();
        assert.deepEqual([moved.x - before.x, moved.y - before.y], [150, 90]);
        assert.deepEqual(consoleFaults(pellix), []);
    } finally {
        await pellix.stop();
    }
});
