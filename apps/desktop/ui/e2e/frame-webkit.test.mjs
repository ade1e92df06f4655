// The main window's frame in the shell's own WebKitGTK window, on an X server of the test's own
// with openbox: the sidebar in the surface-2 colour at 60 % over the surface, the word mark with
// its dot in the brand colour, in a light and a dark GTK setting, with no console error; and the
// real window's focus bringing the permissions and capture targets up to date.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { focusWindow, startPrivateDisplay, windowOfRole, windowShot } from "./harness/display.mjs";
import { decodePng, near, rgbOf } from "./harness/png.mjs";
import { killedRecording } from "./harness/recordings.mjs";
import { dataFolder, evaluateIn as evaluate, launchBrowser, openWindow, shotFolder, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";

let screen;

before(async () => { screen = await startPrivateDisplay(); });
after(async () => { await screen?.stop(); });


// `over` at `alpha` on `under`, as the compositor blends them.
const blend = (over, under, alpha) => over.map((value, index) => Math.round(alpha * value + (1 - alpha) * under[index]));

// pellix with onboarding done; with `recovered`, a recording of that title killed mid-way
// before the start, so that the main window shows the recovered-recording toast.
function startDone({ dark = false, recovered = null } = {}) {
    return startPellix({
        env: { DISPLAY: screen.display },
        prepare: async ({ root, home, config }) => {
            const data = dataFolder(root);
            const recordingsDir = path.join(home, "Videos", "Pellix");
            writeSettings(root, { onboardingComplete: true, recordingsDir });
            if (recovered) {
                await killedRecording({ data, recordingsDir, title: recovered,
                    env: { ...process.env, DISPLAY: screen.display, HOME: home, XDG_CONFIG_HOME: config } });
            }
            if (!dark) return;
            fs.mkdirSync(path.join(config, "gtk-3.0"));
            fs.writeFileSync(path.join(config, "gtk-3.0", "settings.ini"),
                "[Settings]\ngtk-application-prefer-dark-theme=1\ngtk-theme-name=Adwaita-dark\n");
        },
    });
}

const palettes = {
    light: { surface: "#f6f6f8", surface2: "#ececf1", panel: "#ffffff" },
    dark: { surface: "#111116", surface2: "#18181f", panel: "#1d1d25" },
};

for (const [scheme, palette] of Object.entries(palettes)) {
    test(`the real main window shows the sidebar and the word mark (${scheme})`, async (t) => {
        const pellix = await startDone({ dark: scheme === "dark", recovered: "Demo" });
        try {
            // The toast first: it goes after four seconds.
            const id = await windowOfRole(screen, "main");
            const toast = await waitFor(() => evaluate(pellix, "main", `
                const toast = document.querySelector("[role=status]");
                if (!toast) return null;
                const box = toast.getBoundingClientRect();
                return { text: toast.textContent, x: Math.round(box.x + 4), y: Math.round(box.y + box.height / 2) };`).catch(() => null),
                "the toast", 30000);
            assert.equal(toast.text, "Pellix closed unexpectedly. “Demo” was recovered and is in your library.");
            // For the developers to look at: the window's pixels lag the page by a second or two,
            // so the shot is taken as soon as they show the frame, while the toast is still up.
            const toastFile = path.join(shotFolder("webkit-frame"), `main-toast-${scheme}.png`);
            let shown = null;
            await waitFor(async () => {
                shown = decodePng(await windowShot(screen, id, toastFile));
                return near(shown.pixel(100, 400), blend(rgbOf(palette.surface2), rgbOf(palette.surface), 0.6));
            }, "the toast's frame in the window's pixels", 30000).catch(() => {});
            if (!shown || !near(shown.pixel(toast.x, toast.y), rgbOf(palette.panel)))
                t.diagnostic(`${toastFile}: the window's pixels came after the toast had gone`);
            const frame = await waitFor(() => evaluate(pellix, "main", `
                const aside = document.querySelector("aside");
                const mark = document.querySelector("aside [role=img]");
                const dot = mark?.querySelector("[data-wordmark-dot]");
                if (!aside || !dot) return null;
                const box = (element) => { const r = element.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
                const nav = [...aside.querySelectorAll("nav button")];
                return { aside: box(aside), mark: mark.getAttribute("aria-label"), text: mark.textContent, dot: box(dot),
                    nav: nav.map((button) => button.textContent), below: box(nav.at(-1)) };`).catch(() => null), "the sidebar", 30000);
            assert.equal(frame.mark, "Pellix");
            assert.equal(frame.text, "pelix");
            assert.deepEqual(frame.nav, ["Record", "Library", "Settings"]);
            assert.equal(frame.aside.width, 208);

            const file = path.join(shotFolder("webkit-frame"), `main-${scheme}.png`);
            const expected = blend(rgbOf(palette.surface2), rgbOf(palette.surface), 0.6);
            // Below the navigation, where the sidebar shows nothing but its background.
            const sidebarAt = [Math.round(frame.aside.width / 2), Math.round(frame.below.y + frame.below.height + 120)];
            const dotAt = [Math.round(frame.dot.x + frame.dot.width / 2), Math.round(frame.dot.y + frame.dot.height / 2)];
            let seen;
            await waitFor(async () => {
                const picture = decodePng(await windowShot(screen, id, file));
                seen = { sidebar: picture.pixel(...sidebarAt), dot: picture.pixel(...dotAt), page: picture.pixel(picture.width - 40, picture.height / 2) };
                return near(seen.sidebar, expected) && near(seen.dot, rgbOf("#ff4d3d"), 12);
            }, "the frame's pixels", 30000).catch(() => {});
            assert.ok(near(seen.sidebar, expected), `sidebar ${seen.sidebar}, not ${expected}`);
            assert.ok(near(seen.dot, rgbOf("#ff4d3d"), 12), `word mark's dot ${seen.dot}`);
            assert.ok(near(seen.page, rgbOf(palette.surface)), `page area ${seen.page}`);
            // The page's mark of its first frame, which the start-up bench times, is in the log once.
            const marks = await waitFor(() => {
                const found = pellix.log().split("\n").filter((line) => line.includes("page mark"));
                return found.length > 0 && found;
            }, "the frame's mark").catch(() => []);
            assert.equal(marks.length, 1, JSON.stringify(marks));
            assert.match(marks[0], /page mark label=main text=pellix: main frame drawn \d+ ms after navigation$/);
            assert.deepEqual(pellix.log().split("\n").filter((line) => line.includes("page console")), []);
        } finally {
            await pellix.stop();
        }
    });
}

test("the real main window gaining the focus brings the permissions and, while idle, the capture targets up to date", async () => {
    const pellix = await startDone();
    const browser = await launchBrowser();
    try {
        // The browser's page stands for "main": the endpoint's stream hands it main's focus.
        const main = await openWindow(browser, pellix);
        const asked = [];
        await main.page.route("**/ipc/**", async (route) => {
            asked.push(decodeURIComponent(new URL(route.request().url()).pathname.slice(5)));
            await route.continue();
        });
        await main.page.waitForSelector("aside nav button");
        await main.page.waitForTimeout(500);
        const id = await windowOfRole(screen, "main");
        await screen.x("xdotool", ["windowminimize", "--sync", id]);
        await main.page.waitForTimeout(500);
        asked.length = 0;
        await focusWindow(screen, id);
        await waitFor(() => asked.includes("list_permissions") && asked.includes("list_capture_targets"), "the refreshes", 10000)
            .catch(() => {});
        assert.deepEqual(["list_permissions", "list_capture_targets"].filter((command) => !asked.includes(command)), [],
            `asked ${JSON.stringify(asked)}`);
        main.expectErrors();
        await main.close();
    } finally {
        await browser.close();
        await pellix.stop();
    }
});
