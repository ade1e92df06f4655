// Runs in the page (Chromium through the test endpoint, WebKitGTK through /test/eval) as the body
// of an async function given `recordingId`. It opens the editor on the recording and its export
// sheet, presses "Export MP4" and answers, in ms from the click: the progress view on screen
// (`viewMs`), the back end's first progress report reaching the page (`reportMs`), the first
// percentage above 0 on screen (`percentMs`) and "Exported" on screen (`wallMs`); then it goes
// back to the form with "Export again".

const { routeStore, editorStore } = window.__pellixEditor;
const until = (predicate) => new Promise((resolve) => {
    const look = () => (predicate() ? resolve() : setTimeout(look, 5));
    look();
});
const button = (text) => [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === text);

if (editorStore.getState().id !== recordingId) {
    routeStore.getState().openRecording(recordingId);
    routeStore.getState().navigate("editor");
    await until(() => document.querySelector("[data-timeline]") !== null);
}
if (!document.querySelector("[data-export-state=form]")) window.dispatchEvent(new KeyboardEvent("keydown", { key: "e", ctrlKey: true }));
await until(() => button("Export MP4") !== undefined);

const times = { click: 0, view: null, report: null, percent: null, done: null };
// The page's own way in for events: the shell's delivery hook, or the endpoint's stream.
let stopReports;
const report = () => { if (times.report === null) times.report = performance.now(); };
if (window.webkit?.messageHandlers?.pellix && window.__pellix_deliver) {
    const deliver = window.__pellix_deliver;
    window.__pellix_deliver = (event, payload) => {
        if (payload?.type === "exportProgress") report();
        return deliver(event, payload);
    };
    stopReports = () => { window.__pellix_deliver = deliver; };
} else {
    const stream = new EventSource("/events");
    await new Promise((resolve) => { stream.onopen = resolve; });
    stream.onmessage = (message) => { if (JSON.parse(message.data).payload?.type === "exportProgress") report(); };
    stopReports = () => stream.close();
}
const watching = new MutationObserver(() => {
    const now = performance.now();
    const line = document.querySelector("[data-export-progress]")?.textContent;
    if (line && times.view === null) times.view = now;
    if (line && times.percent === null && Number(/(\d+)%/.exec(line)?.[1]) > 0) times.percent = now;
    if (document.querySelector("[data-export-file]") && times.done === null) times.done = now;
});
watching.observe(document, { childList: true, subtree: true, characterData: true });
times.click = performance.now();
button("Export MP4").click();
await until(() => times.done !== null);
watching.disconnect();
stopReports();
button("Export again").click();
const since = (at) => (at === null ? null : at - times.click);
return { wallMs: since(times.done), viewMs: since(times.view), reportMs: since(times.report), percentMs: since(times.percent) };
