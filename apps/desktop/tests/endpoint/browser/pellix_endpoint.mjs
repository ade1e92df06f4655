// The real `pellix`, started with fresh folders and its test endpoint, for tests that drive it
// from Chromium through playwright-core.

import fs from "node:fs";
import http from "node:http";

// The interface's own harness starts pellix and Chromium.
export { chromium, launchBrowser, startPellix, waitFor } from "../../../ui/e2e/harness/pellix.mjs";

// A plain HTTP request with every header the caller's, Host included, as no browser would send.
export function rawRequest(url, { method = "GET", headers = {}, body } = {}) {
    return new Promise((resolve, reject) => {
        const request = http.request(url, { method, headers, setHost: !("Host" in headers) }, (response) => {
            let text = "";
            response.setEncoding("utf8");
            response.on("data", (chunk) => { text += chunk; });
            response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body: text }));
        });
        request.on("error", reject);
        if (body !== undefined) request.write(body);
        request.end();
    });
}

// The children of `pid` that ended and were not reaped.
export function zombieChildren(pid) {
    const zombies = [];
    for (const entry of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        let stat;
        try { stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8"); } catch { continue; }
        // "pid (name) state ppid …": the name may hold blanks and parentheses.
        const [state, parent] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        if (Number(parent) === pid && state === "Z") zombies.push(Number(entry));
    }
    return zombies;
}
