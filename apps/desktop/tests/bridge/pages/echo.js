// Every kind of call the bridge carries, answered by the test's echo handler; the results go back
// in one report.
import { invoke } from "./pellix-bridge.js";

async function attempt(call) {
    try {
        return { ok: await call() };
    } catch (rejected) {
        return { err: rejected };
    }
}

const results = [
    await attempt(() => invoke("echo", { text: "Grüße, 世界 🎬 \"q\" \\", n: 1 })),
    await attempt(() => invoke("echo")),
    await attempt(() => invoke("echo", new Uint8Array([0, 1, 255]))),
    // A view into a larger buffer sends only its own bytes.
    await attempt(() => invoke("echo", new Uint8Array([9, 8, 7, 6, 5]).subarray(1, 4))),
    await attempt(() => invoke("echo", new Uint8Array([4, 2]).buffer)),
    await attempt(() => invoke("x", {})),
    await attempt(() => invoke("drop", {})),
    await attempt(() => invoke("fail", {})),
    await attempt(() => invoke("from-thread", {})),
];
await invoke("report", results);
