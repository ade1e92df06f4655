// A page's use of the generated bindings: three commands, a Result narrowed on its status, and an
// argument failure kept apart from a command's error.
import {
    commands,
    events,
    InvalidArguments,
    listen,
    setTransport,
    type AppInfo,
    type CallRecordingMode,
    type UpdateStatus,
} from "./bindings";

setTransport(async (command, args) => {
    if (command === "app_info")
        return { version: "1.0.0", bridgeVersion: "0.3.0", dataDir: "/d", recordingsDir: "/r", runningAsApp: true };
    if (command === "rename_recording" && typeof args.title !== "string")
        throw "invalid args `title` for command `rename_recording`: missing";
    throw { message: "not found: recording" };
});

export async function describeApp(): Promise<string> {
    const info: AppInfo = await commands.appInfo();
    return `${info.version} (${info.bridgeVersion}) ${info.runningAsApp ? "app" : "dev"}`;
}

export async function rename(id: string, title: string): Promise<string> {
    try {
        const renamed = await commands.renameRecording(id, title);
        if (renamed.status === "error")
            return renamed.error.message;
        const nothing: null = renamed.data;
        return String(nothing);
    } catch (failure) {
        if (failure instanceof InvalidArguments)
            return `bad arguments to ${failure.command}: ${failure.message}`;
        throw failure;
    }
}

export async function recordCall(bundleId: string): Promise<void> {
    const mode: CallRecordingMode = "screen";
    const started = await commands.recordCall(bundleId, mode);
    if (started.status === "ok")
        return;
    console.log(started.error.message);
}

export function updateText(status: UpdateStatus): string {
    switch (status.state) {
    case "available":
    case "ready":
        return `${status.version}: ${status.notes ?? "no notes"}`;
    case "downloading":
        return status.progress === null ? "downloading" : `${Math.round(status.progress * 100)}%`;
    case "failed":
        return status.message;
    default:
        return status.state;
    }
}

export async function spans(id: string): Promise<number> {
    const answered = await commands.speechSpans(id);
    if (answered.status === "error")
        return 0;
    const [first]: [number, number][] = answered.data;
    return first ? first[1] - first[0] : 0;
}

// The typed listeners hand over the payload's own type; the plain one whatever it is told.
export async function followEvents(): Promise<() => void> {
    const stops = [
        await events.pellixEvent.listen((event) => {
            if (event.type === "permissionsChanged")
                console.log("permissions changed");
        }),
        await events.areaSelected.listen((area) => console.log(area.displayId, area.width * area.height)),
        await events.updateChanged.listen((status) => console.log(updateText(status))),
        await listen<{ progress: number }>("camera-cutout-progress", (payload) => console.log(payload.progress)),
    ];
    return () => stops.forEach((stop) => stop());
}
