// Runs in the page (Chromium through the test endpoint, WebKitGTK through /test/eval) as the body
// of an async function given `recordingId` and `words`. It opens the editor on a recording whose
// transcript has `words` words and measures, on the edit tab's transcript editor: the first render
// of its word buttons (the tab shown, its transcript already loaded once, until the buttons are
// painted; the median of five), a shift-click selection (a press on a word with Shift held, until
// painted; 60 presses), and the filler scan after an edit of the kept parts (a split, until
// painted; 30 edits, each after the last one's save and plan), with the playhead's move alone
// beside the selection (a press moves it). In the same page a bare page of as many buttons, of the
// plain word's class, does the same: appended, a range of them given the selected class, and
// every one tested for a filler word and given its class.
// The helpers (frame, painted, sleep, percentile) are page_timing.js's.

const { routeStore, editorStore, editorUiStore } = window.__pellixEditor;
const opened = performance.now();
routeStore.getState().openRecording(recordingId);
routeStore.getState().navigate("editor");
const buttons = () => document.querySelectorAll("[data-word]");
async function until(test, what, bound = 60000) {
    const start = performance.now();
    for (;;) {
        if (test()) return;
        if (performance.now() - start > bound) throw new Error(`${what} did not come`);
        await frame();
    }
}
await until(() => editorStore.getState().project !== null && document.querySelector("[data-inspector]"), "the editor", 120000);
editorUiStore.getState().setInspectorTab("edit");
await until(() => buttons().length === words, "the words", 120000);
await sleep(1000);

const renders = [];
for (let round = 0; round < 5; round++) {
    editorUiStore.getState().setInspectorTab("audio");
    await until(() => buttons().length === 0, "the audio tab");
    await sleep(300);
    const at = performance.now();
    editorUiStore.getState().setInspectorTab("edit");
    await until(() => buttons().length === words, "the words again");
    renders.push((await painted()) - at);
    await sleep(300);
}

const timed = async (count, act, between = () => sleep(20)) => {
    const delays = [];
    for (let step = 0; step < count; step++) {
        const at = performance.now();
        act(step);
        delays.push((await painted()) - at);
        await between();
    }
    return { p50: percentile(delays, 50), p95: percentile(delays, 95), count };
};
// An edit's save and plan (a large reply for a long recording) are the document's work, not the
// scan's: each edit waits for them to end before the next.
async function documentSettled() {
    const plan = editorStore.getState().plan;
    await until(() => editorStore.getState().plan !== plan && !editorStore.getState().saving, "the edit's plan and save", 120000);
    await sleep(200);
}
const press = (index, shiftKey) => buttons()[index].dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, shiftKey }));
press(words / 2, false);
await frame();
const selection = await timed(60, (step) => press((step * 2749) % words, true));
// What of that is the playhead's move alone (the preview and the timeline follow it).
const wordStart = (index) => editorStore.getState().recording.durationMs * (index / words);
const playhead = await timed(60, (step) => editorStore.getState().setCurrent(wordStart((step * 2749 + 13) % words)));
const scan = await timed(30, (step) => editorStore.getState().update((project) => {
    const part = project.segments[step];
    if (part && part.endMs - part.startMs > 2000) project.segments.splice(step, 1, { ...part, endMs: part.startMs + 1000 }, { ...part, startMs: part.startMs + 1000 });
}), documentSettled);
const editor = { firstRenderMs: percentile(renders, 50), renders, selection, playhead, scan };
// The document's own requests settle before the peer runs.
await sleep(3000);

// The peer: as many bare buttons, in a box of the same size.
const box = document.createElement("div");
box.style.cssText = "position:fixed;left:0;top:0;width:18rem;max-height:18rem;overflow-y:auto;z-index:100;background:#fff;font-size:12px;line-height:24px";
const texts = [...buttons()].map((button) => button.textContent);
// The class a plain word's button has, so that styling them costs the same.
const plainClass = [...buttons()].find((button) => button.getAttribute("aria-pressed") === "false" && !button.dataset.cut && !button.dataset.filler).className;
const bareRenders = [];
for (let round = 0; round < 5; round++) {
    box.replaceChildren();
    await frame();
    const at = performance.now();
    for (const text of texts) {
        const button = document.createElement("button");
        button.type = "button";
        button.className = plainClass;
        button.textContent = text;
        box.append(button);
    }
    if (!box.isConnected) document.body.append(box);
    bareRenders.push((await painted()) - at);
    await sleep(300);
}
const bareButtons = box.querySelectorAll("button");
const anchor = words / 2;
let shown = [anchor, anchor];
const bareSelection = await timed(60, (step) => {
    const extent = (step * 2749) % words;
    for (let i = shown[0]; i <= shown[1]; i++) bareButtons[i].className = plainClass;
    shown = [Math.min(anchor, extent), Math.max(anchor, extent)];
    for (let i = shown[0]; i <= shown[1]; i++) bareButtons[i].className = `${plainClass} bg-accent/25`;
});
const filler = /^(um|uh|er|ah|hmm|mm)$/;
const bareScan = await timed(30, (step) => {
    for (let i = 0; i < bareButtons.length; i++) bareButtons[i].className = filler.test(texts[i]) && (i + step) % 2 ? `${plainClass} underline` : plainClass;
});
box.remove();
const bare = { firstRenderMs: percentile(bareRenders, 50), renders: bareRenders, selection: bareSelection, scan: bareScan };

return { editor, bare };
