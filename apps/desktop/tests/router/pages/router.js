// The router's own commands as the web interface calls them; every answer, and the areas heard,
// go back in one report.
import { invoke, listen } from "./pellix-bridge.js";

async function attempt(cmd, args) {
    try {
        return { cmd, ok: await invoke(cmd, args) };
    } catch (rejected) {
        return { cmd, err: rejected };
    }
}

const heard = [];
await listen("area-selected", (message) => heard.push(message.payload));

const results = [];
for (const [cmd, args] of [
    ["App_info", {}],
    ["app_info ", {}],
    ["app-info", {}],
    ["app_info", {}],
    ["open_website", { page: "Feedback" }],
    ["open_website", { page: "review" }],
    ["open_website", {}],
    ["open_website", new Uint8Array([1, 2])],
    ["request_permission", { kind: { camera: true } }],
    ["request_permission", { kind: "camera" }],
    ["request_permission", { kind: "Camera" }],
    ["take_recovered_recordings", {}],
    ["take_recovered_recordings", {}],
    ["confirm_countdown", {}],
    ["submit_area_selection", { selection: { displayId: 1, x: 0, y: 0, width: 15.9, height: 400 } }],
    ["submit_area_selection", { selection: { displayId: 1, x: 0, y: 0, width: 640 } }],
    ["submit_area_selection", { selection: { x: 1.5, y: 2, width: 16, height: 16, displayId: 7 } }],
    ["submit_area_selection", { selection: [1, 0, 0, 640, 480] }],
])
    results.push(await attempt(cmd, args));

const deadline = Date.now() + 20000;
while (heard.length < 2 && Date.now() < deadline)
    await new Promise((done) => setTimeout(done, 10));
await invoke("report", { results, heard });
