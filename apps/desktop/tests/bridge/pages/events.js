// Collects what the shell delivers: the payloads of a few named events, and a run of numbered
// events checked for gaps and order. Reports when each run ends.
import { invoke, listen } from "./pellix-bridge.js";

const heard = {};
for (const name of ["pellix-event", "update-changed", "tricky"])
    await listen(name, ({ payload }) => (heard[name] ??= []).push(payload));

// A listener's fault is its own: the events delivered with it still arrive.
await listen("throws", () => {
    throw new Error("a listener's fault");
});

let count = 0;
let inOrder = true;
await listen("count", ({ payload }) => {
    inOrder &&= payload.n === count;
    count += 1;
    if (payload.n === payload.last)
        invoke("report", { kind: "count", count, inOrder });
});
await listen("done", () => invoke("report", { kind: "heard", heard }));
await invoke("report", { kind: "ready" });
