// Keeps its process busy for a while on "hold", as a page that falls behind, and counts the
// numbered events and the calls from the shell they came in: one call runs its events in one
// task, and a microtask after it marks its end.
import { invoke, listen } from "./pellix-bridge.js";

let calls = 0;
let inCall = false;
const noteCall = () => {
    if (inCall)
        return;
    inCall = true;
    calls += 1;
    queueMicrotask(() => {
        inCall = false;
    });
};

await listen("hold", ({ payload }) => {
    invoke("report", { kind: "holding" });
    const until = performance.now() + payload.ms;
    while (performance.now() < until) {
        // Busy, as a page running a long script.
    }
});

let numbers = [];
await listen("count", ({ payload }) => {
    noteCall();
    if (payload.n === 0) {
        numbers = [];
        calls = 1;
    }
    numbers.push(payload.n);
    if (payload.n === payload.last)
        invoke("report", { kind: "counted", numbers, calls });
});
await invoke("report", { kind: "ready" });
