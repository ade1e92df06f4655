// Collects, in arrival order, the events for every window and those for one window, and
// reports them when "done" arrives.
import { invoke, listen } from "./pellix-bridge.js";

const heard = [];
for (const name of ["for-all", "window-focus"])
    await listen(name, ({ event, payload }) => heard.push([event, payload]));
await listen("done", () => invoke("report", { kind: "targeted", heard }));
await invoke("report", { kind: "ready" });
