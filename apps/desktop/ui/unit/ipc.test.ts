// The client layer's helpers: rejections as pages see them, result helpers, local file
// addresses, language names and the required-permissions check.

import { describe, expect, test, vi } from "vitest";

import { loadLayer } from "./backEnd";

describe("rejections", () => {
  test.each([
    ["a command's error", { message: "not found: recording" }, "not found: recording"],
    ["an argument refusal as a plain string", "invalid args `id` for command `get_recording`: missing", "invalid args `id` for command `get_recording`: missing"],
    ["a window without the right", "Command plugin:window|hide not allowed by ACL", "Command plugin:window|hide not allowed by ACL"],
  ])("%s reaches a result command as {message}", async (_, rejected, message) => {
    const layer = await loadLayer();
    layer.answer("get_recording", () => {
      throw rejected;
    });
    const result = await layer.ipc.commands.getRecording("r1");
    expect(result).toEqual({ status: "error", error: { message } });
    expect(() => layer.ipc.unwrap(result)).toThrow(new Error(message));
  });

  test("an unknown command name reaches a value command as {message}", async () => {
    const layer = await loadLayer();
    await expect(layer.ipc.invoke("no_such_command")).rejects.toEqual({ message: "Command no_such_command not found" });
  });

  test("toResult: ok, a command error, a plain string, and a script error thrown on", async () => {
    const { ipc } = await loadLayer();
    expect(await ipc.toResult(Promise.resolve(5))).toEqual({ status: "ok", data: 5 });
    expect(await ipc.toResult(Promise.reject({ message: "m" }))).toEqual({ status: "error", error: { message: "m" } });
    expect(await ipc.toResult(Promise.reject("plain"))).toEqual({ status: "error", error: { message: "plain" } });
    const fault = new TypeError("x is not a function");
    await expect(ipc.toResult(Promise.reject(fault))).rejects.toBe(fault);
    expect(ipc.unwrap({ status: "ok", data: "d" })).toBe("d");
  });

  test("arguments go as one object of named camelCase arguments", async () => {
    const layer = await loadLayer();
    layer.answer("remove_silences", () => []);
    await layer.ipc.commands.removeSilences("r1", [], 400);
    await layer.ipc.commands.cursorSprites().catch(() => {});
    expect(layer.calls).toEqual([["remove_silences", { id: "r1", segments: [], minMs: 400 }], ["cursor_sprites", {}]]);
  });
});

describe("the shell's message handler", () => {
  test("an answer in JSON text settles as the back end answered: {ok} resolves, {err} rejects as {message}", async () => {
    const { ipc } = await loadLayer();
    const answers: Record<string, string> = {
      preview_plan: JSON.stringify({ ok: { intervalMs: 33, frames: [{ t: 0 }] } }),
      get_recording: JSON.stringify({ err: { message: "not found: recording" } }),
      cursor_sprites: JSON.stringify({ err: "invalid args `id`" }),
    };
    const posted = async ({ cmd }: { cmd: string }) => answers[cmd];
    (globalThis as { window?: unknown }).window = { webkit: { messageHandlers: { pellix: { postMessage: posted } } } };
    try {
      expect(await ipc.invoke("preview_plan")).toEqual({ intervalMs: 33, frames: [{ t: 0 }] });
      await expect(ipc.invoke("get_recording")).rejects.toEqual({ message: "not found: recording" });
      await expect(ipc.invoke("cursor_sprites")).rejects.toEqual({ message: "invalid args `id`" });
    } finally {
      delete (globalThis as { window?: unknown }).window;
    }
  });
});

describe("local file addresses", () => {
  test.each([
    ["/home/u/Videos/Pellix/Demo.pellix/thumbnail.jpg", "/asset/home/u/Videos/Pellix/Demo.pellix/thumbnail.jpg"],
    ["/home/u/My Videos/a#1?.pellix/x%.jpg", "/asset/home/u/My%20Videos/a%231%3F.pellix/x%25.jpg"],
  ])("%s through the endpoint is %s", async (path, url) => {
    const { ipc } = await loadLayer();
    expect(ipc.assetUrl(path)).toBe(url);
  });

  test("in the shell's window the asset scheme; a bundle file joins with one slash", async () => {
    const { ipc } = await loadLayer();
    const shellWindow = { webkit: { messageHandlers: { pellix: { postMessage: async () => ({ ok: null }) } } } };
    (globalThis as { window?: unknown }).window = shellWindow;
    try {
      expect(ipc.bundleFileUrl("/r/A b.pellix/", "thumbnail.jpg")).toBe("asset://localhost/r/A%20b.pellix/thumbnail.jpg");
    } finally {
      delete (globalThis as { window?: unknown }).window;
    }
    expect(ipc.bundleFileUrl("/r/A.pellix", "recording.mov")).toBe("/asset/r/A.pellix/recording.mov");
  });

  test("one audio track of a movie is the movie's address asking for it; a ? in the name stays the name's", async () => {
    const { ipc } = await loadLayer();
    expect(ipc.audioTrackUrl("/r/A?.pellix/recording.mov", 1)).toBe("/asset/r/A%3F.pellix/recording.mov?audio=1");
  });
});

describe("helpers", () => {
  test.each([["fr", "French"], ["en-US", "American English"], ["zz", "zz"], ["not a code!", "not a code!"]])(
    "languageName(%j) is %j", async (code, name) => {
      const { stores } = await loadLayer();
      expect(stores.languageName(code)).toBe(name);
    });

  const entry = (state: string, required: boolean) => ({ kind: "microphone", state, required }) as never;
  test.each([
    [[], false],
    [[entry("granted", true), entry("denied", false)], true],
    [[entry("granted", true), entry("notDetermined", true)], false],
    [[entry("denied", false)], true],
  ])("requiredPermissionsGranted(%j) is %j", async (list, granted) => {
    const { stores } = await loadLayer();
    expect(stores.requiredPermissionsGranted(list)).toBe(granted);
  });
});

describe("events", () => {
  test("a listener gets {event, id, payload}; once hears one event; a stopped listener none", async () => {
    const layer = await loadLayer();
    const heard: unknown[] = [];
    const onceHeard: unknown[] = [];
    const stop = await layer.ipc.events.areaSelected.listen((message) => heard.push(message));
    await layer.ipc.events.areaSelected.once(({ payload }) => onceHeard.push(payload));
    const area = { displayId: 1, x: 0, y: 0, width: 10, height: 10 };
    layer.emit("area-selected", area);
    layer.emit("area-selected", { ...area, x: 5 });
    stop();
    layer.emit("area-selected", { ...area, x: 9 });
    expect(heard).toEqual([
      { event: "area-selected", id: 1, payload: area },
      { event: "area-selected", id: 2, payload: { ...area, x: 5 } },
    ]);
    expect(onceHeard).toEqual([area]);
  });

  test("a listener that throws costs only itself", async () => {
    const layer = await loadLayer();
    const heard: unknown[] = [];
    const fault = vi.spyOn(console, "error").mockImplementation(() => {});
    await layer.ipc.listen("camera-cutout-progress", () => {
      throw new Error("a listener's fault");
    });
    await layer.ipc.listen("camera-cutout-progress", ({ payload }) => heard.push(payload));
    layer.emit("camera-cutout-progress", 0.5);
    expect(heard).toEqual([0.5]);
    expect(fault).toHaveBeenCalledOnce();
  });
});
