// The editor page as the tests drive it: through its stores (window.__pellixEditor), in a
// Chromium page standing for the main window or in the shell's own main window through
// /test/eval, opened as the recording page's "Edit & export" opens it.

import { evaluateIn, waitFor } from "./pellix.mjs";
import { decodePng } from "./png.mjs";

// Runs `script` (a function body with `stores` and `value`) in the Chromium window's page.
export const inStore = (window, script, argument) => window.page.evaluate(
    ([body, value]) => new Function("stores", "value", body)(window.__pellixEditor, value), [script, argument]);

export const saveState = (window) => window.page.locator("[data-save-state]").innerText();

// The editor for `recording` in the Chromium window, once its timeline shows and all is saved.
export async function openEditor(window, recording) {
    await inStore(window, "stores.routeStore.getState().openRecording(value); stores.routeStore.getState().navigate('editor');", recording.id);
    await waitFor(() => inStore(window, "const s = stores.editorStore.getState(); return s.id === value && s.project !== null;", recording.id),
        `${recording.title} open`, 30000);
    await window.page.waitForSelector("[data-timeline]", { timeout: 30000 });
    await waitFor(async () => (await saveState(window)) === "Saved", "Saved");
}

// The editor for `recording` in the shell's own main window, once its screen video, read from
// asset: media, has its first frame.
export async function openEditorInView(pellix, recording) {
    await evaluateIn(pellix, "main", `const { routeStore } = window.__pellixEditor;
        routeStore.getState().openRecording(${JSON.stringify(recording.id)}); routeStore.getState().navigate("editor"); return true;`);
    await waitFor(() => evaluateIn(pellix, "main", "const v = document.querySelector('[data-screen-video]'); return !!v && v.readyState >= 2;")
        .catch(() => false), "the screen video's first frame", 30000);
}

// For `openWindow`'s `beforeLoad`: the page writes down in `window.__toasts` the text of every
// toast as it shows, however short its stay.
export const recordToasts = (page) => page.addInitScript(() => {
    window.__toasts = [];
    new MutationObserver((changes) => {
        for (const change of changes)
            for (const node of change.addedNodes)
                if (node instanceof Element && node.getAttribute("role") === "status") window.__toasts.push(node.textContent);
    }).observe(document, { childList: true, subtree: true });
});

// The preview canvas's picture in the Chromium window.
export async function previewPicture(window) {
    const png = await window.page.evaluate(() => {
        const url = document.querySelector("[data-preview-canvas]").toDataURL("image/png");
        return url.slice(url.indexOf(",") + 1);
    });
    return decodePng(Buffer.from(png, "base64"));
}

// Every export's end from now, as the window's event stream brings it, in `window.__exports`.
export const keepExportEnds = (window) => window.page.evaluate(() => new Promise((resolve) => {
    window.__exports = [];
    const stream = new EventSource("/events");
    stream.onopen = () => resolve();
    stream.onmessage = (message) => {
        const { payload } = JSON.parse(message.data);
        if (payload?.type === "exportFinished" || payload?.type === "exportFailed") window.__exports.push(payload);
    };
}));
