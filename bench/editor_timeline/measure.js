// Runs in the page (Chromium through the test endpoint, WebKitGTK through /test/eval) as the body
// of an async function given `recordingId`. It opens the editor on a document of 1,000 kept parts
// and 1,000 zoom regions and measures the first paint of the timeline, then a drag of a zoom
// region at 60 moves a second for one second (each move until the frame after it was painted),
// and, in the same page, the same moves of one of 2,000 bare divs. It counts the saves and plans
// the drag sent. The helpers (frame, painted, sleep, percentile) are page_timing.js's.

const { routeStore, editorStore } = window.__pellixEditor;

// Counts the commands the page sends, whichever way it sends them.
const sent = { save_editor: 0, preview_plan: 0 };
const count = (name) => { if (name in sent) sent[name]++; };
const originalFetch = window.fetch;
window.fetch = (url, init) => {
    const match = /\/ipc\/([^?]+)/.exec(String(url));
    if (match) count(decodeURIComponent(match[1]));
    return originalFetch(url, init);
};
const handler = window.webkit?.messageHandlers?.pellix;
let countsHandler = false;
if (handler) {
    const post = handler.postMessage.bind(handler);
    try {
        handler.postMessage = (message) => { count(message.cmd); return post(message); };
        countsHandler = handler.postMessage !== post;
    } catch {
        countsHandler = false;
    }
}

const opened = performance.now();
routeStore.getState().openRecording(recordingId);
routeStore.getState().navigate("editor");
for (;;) {
    await frame();
    if (document.querySelectorAll("[data-part]").length === 1000 && document.querySelectorAll("[data-zoom]").length === 1000) break;
    if (performance.now() - opened > 30000) throw new Error("the editor did not open");
}
const firstPaintMs = (await painted()) - opened;
// The plan asked for after loading (a large reply for a long recording) is not the drag's.
while (editorStore.getState().plan === null || editorStore.getState().saving) {
    await sleep(100);
    if (performance.now() - opened > 120000) throw new Error("no plan came");
}
await sleep(1000);

async function drag(target, move) {
    const box = target.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    target.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, clientX: x, clientY: y, pointerId: 1, isPrimary: true }));
    const delays = [];
    const start = performance.now();
    for (let step = 1; step <= 60; step++) {
        // 60 moves a second: each at its slot, or at once when the previous one ran late.
        const slot = start + step * (1000 / 60);
        if (performance.now() < slot) await sleep(slot - performance.now());
        const at = performance.now();
        move(x + step * 2, y);
        delays.push((await painted()) - at);
    }
    window.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, clientX: x + 120, clientY: y, pointerId: 1, isPrimary: true }));
    return { p50: percentile(delays, 50), p95: percentile(delays, 95), moves: delays.length };
}

const before = { ...sent };
const planBefore = editorStore.getState().plan;
const region = document.querySelector("[data-zoom='500']");
const editor = await drag(region, (x, y) =>
    window.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, clientX: x, clientY: y, pointerId: 1, isPrimary: true })));
// The save follows 400 ms after the last move and the plan 120 ms after it. The peer waits for
// the plan's reply, whose handling would otherwise land in its moves.
await sleep(2500);
const drags = { saves: sent.save_editor - before.save_editor, plans: sent.preview_plan - before.preview_plan, counted: !handler || countsHandler };
const dragged = performance.now();
while (editorStore.getState().plan === planBefore || editorStore.getState().saving) {
    await sleep(100);
    if (performance.now() - dragged > 120000) throw new Error("the drag's plan did not come");
}
await sleep(1000);

// The peer: a bare page of 2,000 divs, one of them moved by each pointer move.
const bare = document.createElement("div");
bare.style.cssText = "position:fixed;inset:0;z-index:100;background:#fff";
for (let index = 0; index < 2000; index++) {
    const div = document.createElement("div");
    div.style.cssText = `position:absolute;left:${(index % 100) * 10}px;top:${Math.floor(index / 100) * 12}px;width:8px;height:10px;background:#88f`;
    bare.append(div);
}
document.body.append(bare);
await frame();
const moved = bare.children[1000];
const bareDrag = await drag(moved, (x) => { moved.style.left = `${x}px`; });
bare.remove();

return { firstPaintMs, editor, bare: bareDrag, drags };
