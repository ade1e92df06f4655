// A call for the call detector to find: a recorder on the test audio server posing as Zoom.

import { spawn } from "node:child_process";

import { invokeAs, waitFor } from "./pellix.mjs";

// `stop` ends it and waits until `pellix` has seen the call end, so that a new one can begin.
export function zoomCall(pellix) {
    const zoom = spawn("parec", ["--client-name=Zoom", "--raw"], {
        env: { ...process.env, PULSE_PROP: "application.process.binary=zoom" }, stdio: ["ignore", "ignore", "ignore"],
    });
    let ended = false;
    zoom.on("exit", () => { ended = true; });
    return {
        async stop() {
            if (!ended) zoom.kill("SIGTERM");
            await waitFor(() => ended, "parec to end");
            await waitFor(async () => (await invokeAs(pellix, "main", "active_calls")).length === 0, "the call's end");
        },
    };
}
