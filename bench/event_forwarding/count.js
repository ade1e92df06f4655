// Counts the numbered failures that arrive as "pellix-event" (their message is the number) and
// reports the count when the one numbered `last` arrives.
import { invoke, listen } from "./pellix-bridge.js";

let count = 0;
let inOrder = true;

await listen("pellix-event", ({ payload }) => {
    if (payload.type !== "recordingFailed")
        return;
    const [n, last] = payload.message.split("/").map(Number);
    if (n === 0) {
        count = 0;
        inOrder = true;
    }
    inOrder &&= n === count;
    count += 1;
    if (n === last)
        invoke("counted", { count, inOrder });
});
await invoke("ready", {});
