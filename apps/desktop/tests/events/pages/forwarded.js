// Tells the back end of every "pellix-event" it hears, one call per event, then asks for a
// permission as the onboarding page does and tells what it was answered.
import { invoke, listen } from "./pellix-bridge.js";

await listen("pellix-event", ({ payload }) => invoke("heard", payload));
await invoke("ready", {});
const state = await invoke("request_permission", { kind: "microphone" });
await invoke("answered", { state });
