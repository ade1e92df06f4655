// The speaker notes saved the moment their real window loses the keyboard focus, on an X server
// of the test's own with openbox: keys typed in the notes, then the main window activated by
// xdotool, and the text is in the settings though the page's clock never let its pause end.

import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { focusWindow, startPrivateDisplay, windowOfRole } from "./harness/display.mjs";
import { invokeAs, launchBrowser, openWindow, startPellix, waitFor, writeSettings } from "./harness/pellix.mjs";

let screen;
let pellix;
let browser;
let settingsFile;

before(async () => {
    screen = await startPrivateDisplay();
    pellix = await startPellix({
        env: { DISPLAY: screen.display },
        prepare: ({ root }) => {
            settingsFile = writeSettings(root, { onboardingComplete: true, speakerNotes: "" });
        },
    });
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await pellix?.stop();
    await screen?.stop();
});

test("notes typed a moment before another window takes the focus are saved at once", async () => {
    assert.equal(await invokeAs(pellix, "main", "toggle_speaker_notes"), true);
    const notesId = await windowOfRole(screen, "notes");
    const mainId = await windowOfRole(screen, "main");
    // The page's clock is stopped while the keys go in, so the half-second pause can never save
    // them: a save can only come from the focus moving away, however loaded the machine.
    const notes = await openWindow(browser, pellix, {
        label: "notes", route: "#/notes", width: 360, height: 420, beforeLoad: (page) => page.clock.install(),
    });
    const saves = [];
    notes.page.on("request", (request) => { if (request.url().endsWith("/ipc/update_settings")) saves.push(Date.now()); });
    try {
        const { page } = notes;
        await page.waitForSelector("textarea:not([disabled])");
        await focusWindow(screen, notesId);
        await page.locator("textarea").click();
        await page.clock.pauseAt(Date.now() + 1000);
        await page.keyboard.type("Thank the team");
        await page.waitForTimeout(100);
        await screen.x("xdotool", ["windowactivate", "--sync", mainId]);
        await waitFor(() => JSON.parse(fs.readFileSync(settingsFile, "utf8")).speakerNotes === "Thank the team", "the notes saved", 5000);
        // The browser's word of the request can reach the test after the file changed.
        await waitFor(() => saves.length > 0, "the save's request", 5000);
        assert.equal(saves.length, 1);
        await page.clock.runFor(1000);
        await page.waitForTimeout(500);
        assert.equal(saves.length, 1, "nothing left for the pause to save");
        notes.expectErrors();
    } finally {
        await notes.close();
    }
});
