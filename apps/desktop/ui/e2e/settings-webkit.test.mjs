// Onboarding and the settings page in the shell's own WebKitGTK window, on an X server of the
// test's own with openbox: a fresh home shows the welcome with the shield in the accent colour;
// "Continue" pressed with the real pointer leads to the sidebar, and the settings page shows
// its cards.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";

import { geometryOf, startPrivateDisplay, windowOfRole, windowShot } from "./harness/display.mjs";
import { decodePng, near, rgbOf } from "./harness/png.mjs";
import { evaluateIn as evaluate, shotFolder, startPellix, waitFor } from "./harness/pellix.mjs";

let screen;

before(async () => { screen = await startPrivateDisplay(); });
after(async () => { await screen?.stop(); });

const accent = rgbOf("#4f46e5");
const surface = rgbOf("#f6f6f8");
const blend = (over, under, alpha) => over.map((value, index) => Math.round(alpha * value + (1 - alpha) * under[index]));
const distance = (a, b) => Math.max(...a.map((value, index) => Math.abs(value - b[index])));

// Presses the button of the main window whose text is `label`, inside `selector`, with the real
// pointer, once it is scrolled into view.
async function press(pellix, id, selector, label) {
    const box = await waitFor(() => evaluate(pellix, "main", `
        const element = [...document.querySelectorAll(${JSON.stringify(`${selector} button`)})]
            .find((button) => button.textContent === ${JSON.stringify(label)});
        if (!element || element.disabled) return null;
        element.scrollIntoView({ block: "center" });
        const r = element.getBoundingClientRect();
        return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`).catch(() => null), label, 30000);
    const window = await geometryOf(screen, id);
    await screen.x("xdotool", ["mousemove", "--sync", String(window.x + box.x), String(window.y + box.y), "click", "1"]);
}

test("a fresh home's real window welcomes with the shield in the accent colour, and Continue leads to the sidebar and the settings", async () => {
    const pellix = await startPellix({ env: { DISPLAY: screen.display } });
    try {
        const id = await windowOfRole(screen, "main");
        const welcome = await waitFor(() => evaluate(pellix, "main", `
            const title = document.querySelector("[data-page=onboarding] h1");
            const shield = document.querySelector("[data-onboarding-shield]");
            if (!title || !shield || document.querySelectorAll("[data-permission]").length < 7) return null;
            const r = shield.getBoundingClientRect();
            return { title: title.textContent, shield: { x: r.x, y: r.y, width: r.width, height: r.height } };`).catch(() => null),
        "the welcome", 30000);
        assert.equal(welcome.title, "Welcome to Pellix");
        assert.equal(welcome.shield.width, 56);

        const file = path.join(shotFolder("webkit-onboarding"), "onboarding.png");
        const { x, y, width, height } = welcome.shield;
        // The square's tint, above the icon; and the icon's strokes, where some pixel is the accent itself.
        const tintAt = [Math.round(x + width / 2), Math.round(y + 5)];
        const tint = blend(accent, surface, 0.12);
        let seen;
        await waitFor(async () => {
            const picture = decodePng(await windowShot(screen, id, file));
            let closest = [0, 0, 0];
            for (let py = Math.round(y + 14); py < y + 42; py++) {
                for (let px = Math.round(x + 14); px < x + 42; px++) {
                    const pixel = picture.pixel(px, py);
                    if (distance(pixel, accent) < distance(closest, accent)) closest = pixel;
                }
            }
            seen = { tint: picture.pixel(...tintAt), stroke: closest };
            return near(seen.tint, tint, 3) && near(seen.stroke, accent, 12);
        }, "the shield's pixels", 30000).catch(() => {});
        assert.ok(near(seen.tint, tint, 3), `the square's tint ${seen.tint}, not ${tint}`);
        assert.ok(near(seen.stroke, accent, 12), `the shield's stroke ${seen.stroke}, not ${accent}`);

        await press(pellix, id, "[data-page=onboarding]", "Continue");
        const nav = await waitFor(() => evaluate(pellix, "main", `
            const buttons = [...document.querySelectorAll("aside nav button")];
            return buttons.length ? buttons.map((button) => button.textContent) : null;`).catch(() => null), "the sidebar", 30000);
        assert.deepEqual(nav, ["Record", "Library", "Settings"]);

        await press(pellix, id, "aside nav", "Settings");
        const cards = await waitFor(() => evaluate(pellix, "main", `
            const titles = [...document.querySelectorAll("[data-page=settings] h2")].map((title) => title.textContent);
            return titles.length >= 7 ? titles : null;`).catch(() => null), "the settings cards", 30000);
        assert.deepEqual(cards, ["Storage", "Recording", "Calls", "Transcripts & captions", "Updates", "Feedback", "Permissions"]);
        assert.equal(await evaluate(pellix, "main", `return document.querySelector("aside nav [aria-current=page]")?.textContent ?? null;`), "Settings");
        // The window's pixels lag the page, and the sidebar's highlight eases over: a moment for both.
        await new Promise((resolve) => setTimeout(resolve, 1500));
        await windowShot(screen, id, path.join(shotFolder("webkit-onboarding"), "settings.png"));
        assert.deepEqual(pellix.log().split("\n").filter((line) => line.includes("page console")), []);
    } finally {
        await pellix.stop();
    }
});
