// Times `calls` calls of a command, `inFlight` of them waiting at once, each from its call to its
// answer, and tells the bench the median and the 99th percentile in milliseconds.
import { invoke } from "./pellix-bridge.js";

window.roundTrips = async (cmd, calls, inFlight) => {
    const times = [];
    let started = 0;
    async function caller() {
        while (started < calls) {
            ++started;
            const from = performance.now();
            await invoke(cmd, {});
            times.push(performance.now() - from);
        }
    }
    const from = performance.now();
    await Promise.all(Array.from({ length: inFlight }, caller));
    const mean = (performance.now() - from) / calls;
    times.sort((a, b) => a - b);
    await invoke("timed", { mean, p50: times[Math.floor(times.length * 0.5)], p99: times[Math.floor(times.length * 0.99)] });
};
await invoke("ready", {});
