// Counts numbered events, whether the shell delivers them ("count") or the bench evaluates
// bareCount(n, last) itself, and reports the count when the last one arrives. echoLoop(n) times n
// echo calls one after another.
import { invoke, listen } from "./pellix-bridge.js";

let count = 0;
let inOrder = true;

function take(n, last) {
    if (n === 0) {
        count = 0;
        inOrder = true;
    }
    inOrder &&= n === count;
    count += 1;
    if (n === last)
        invoke("counted", { count, inOrder });
}

window.bareCount = take;
await listen("count", ({ payload }) => take(payload.n, payload.last));

window.echoLoop = async (calls) => {
    const started = performance.now();
    for (let call = 0; call < calls; call += 1)
        await invoke("echo", { call });
    invoke("echoed", { ms: performance.now() - started });
};
await invoke("ready", {});
