// Runs the generated functions against a recording transport: the keys they send, and how each
// kind of rejection comes back.
import { commands, events, InvalidArguments, listen, setEventTransport, setTransport } from "./bindings";

const sent: [string, Record<string, unknown>][] = [];
let answer: (command: string) => Promise<unknown> = () => Promise.resolve(null);
setTransport((command, args) => {
    sent.push([command, args]);
    return answer(command);
});

function check(condition: boolean, what: string): void {
    if (!condition)
        throw new Error(`failed: ${what}`);
}

async function main(): Promise<void> {
    await commands.resizeWindow(5, 640, 480);
    await commands.recordCall("us.zoom.xos", "audio");
    await commands.removeSilences("id-1", [], 300);
    await commands.importVideo(null);
    check(JSON.stringify(sent) === JSON.stringify([
        ["resize_window", { windowId: 5, width: 640, height: 480 }],
        ["record_call", { bundleId: "us.zoom.xos", mode: "audio" }],
        ["remove_silences", { id: "id-1", segments: [], minMs: 300 }],
        ["import_video", { path: null }],
    ]), `camelCase keys, got ${JSON.stringify(sent)}`);

    answer = () => Promise.resolve({ version: "1.0.0" });
    const ok = await commands.getRecording("id-1");
    check(ok.status === "ok" && JSON.stringify(ok.data) === '{"version":"1.0.0"}', "a resolved value is ok");

    answer = () => Promise.reject({ message: "not found: recording id-1" });
    const failed = await commands.getRecording("id-1");
    check(failed.status === "error" && failed.error.message === "not found: recording id-1", "an object is the error");

    answer = () => Promise.reject("invalid args `id` for command `get_recording`: missing");
    for (const call of [() => commands.getRecording("x"), () => commands.isTranscribing("x")]) {
        try {
            await call();
            check(false, "a plain string is thrown");
        } catch (thrown) {
            check(thrown instanceof InvalidArguments && thrown.message.startsWith("invalid args `id`"),
                "a plain string is InvalidArguments, never a CommandError");
        }
    }

    answer = () => Promise.reject({ message: "no handler" });
    try {
        await commands.updateStatus();
        check(false, "a value command has no error side");
    } catch (thrown) {
        check(!(thrown instanceof InvalidArguments), "an object rejection of a value command is passed on as it is");
    }
    const listened: string[] = [];
    const heard: unknown[] = [];
    setEventTransport(async (event, handler) => {
        listened.push(event);
        handler({ type: "permissionsChanged" });
        return () => listened.push(`stopped ${event}`);
    });
    const stop = await events.pellixEvent.listen((payload) => heard.push(payload));
    await events.areaSelected.listen(() => undefined);
    await events.updateChanged.listen(() => undefined);
    await listen("camera-cutout-progress", () => undefined);
    stop();
    check(JSON.stringify(listened) === JSON.stringify(
        ["pellix-event", "area-selected", "update-changed", "camera-cutout-progress", "stopped pellix-event"]),
        `event names, got ${JSON.stringify(listened)}`);
    check(JSON.stringify(heard) === '[{"type":"permissionsChanged"}]', "the payload reaches the listener as it is");
    console.log("the bindings send camelCase keys and keep argument failures apart; events listen by name");
}

main();
