// A scripted back end for the client layer's tables: each test loads the layer afresh (its
// stores and counters start over, as in a new window) and answers commands with its own
// functions. An answer that throws is the back end's rejection, as the transport hands it on.

import { vi } from "vitest";

type Answer = (args: Record<string, unknown>) => unknown;

export interface Layer {
  ipc: typeof import("../src/ipc");
  stores: typeof import("../src/stores");
  strings: typeof import("../src/strings")["strings"];
  calls: Array<[string, Record<string, unknown>]>;
  callsOf(command: string): Array<Record<string, unknown>>;
  answer(command: string, answer: Answer): void;
  emit(name: string, payload: unknown): void;
}

/** A promise with its settle functions, for answers that arrive when the test says. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

// Answers that let connectAppEvents start without a test naming each of them.
const quiet: Record<string, Answer> = {
  get_settings: () => settingsFixture(),
  app_info: () => ({ version: "0.1.3", bridgeVersion: "1", dataDir: "/d", recordingsDir: "/r", runningAsApp: true }),
  list_permissions: () => [],
  search_recordings: () => [],
  recorder_status: () => ({ state: "idle", recordingId: null, kind: null, elapsedMs: 0 }),
  active_calls: () => [],
  take_recovered_recordings: () => [],
  list_capture_targets: () => ({ displays: [], windows: [], apps: [], cameras: [], devices: [] }),
};

export function settingsFixture() {
  return {
    recordingsDir: null,
    capture: {
      fps: 30, recordSystemAudio: true, recordMicrophone: false, echoCancellation: true, countdownSecs: 3,
      hideCursor: true, camera: null, recordShortcuts: false, hideDesktopIcons: true,
    },
    speakerNotes: "",
  } as unknown as import("../src/ipc").AppSettings;
}

export async function loadLayer(): Promise<Layer> {
  vi.resetModules();
  const ipc = await import("../src/ipc");
  const transport = await import("../src/ipc/transport");
  const stores = await import("../src/stores");
  const { strings } = await import("../src/strings");
  const answers = new Map<string, Answer>(Object.entries(quiet));
  const calls: Array<[string, Record<string, unknown>]> = [];
  // The real transport runs: it posts to the test endpoint's /ipc/<command>, which answers 200
  // with the result or 400 with what the command rejected with (an object or a plain string).
  vi.stubGlobal("fetch", async (url: string, init: { body: string }) => {
    const command = decodeURIComponent(url.replace(/^\/ipc\//, ""));
    const args = JSON.parse(init.body) as Record<string, unknown>;
    calls.push([command, args]);
    const answer = answers.get(command);
    const reply = (status: number, value: unknown) => new Response(JSON.stringify(value ?? null), { status });
    if (!answer) return reply(400, `Command ${command} not found`);
    try {
      return reply(200, await answer(args));
    } catch (rejected) {
      return reply(400, rejected);
    }
  });
  return {
    ipc, stores, strings, calls,
    callsOf: (command) => calls.filter(([name]) => name === command).map(([, args]) => args),
    answer: (command, answer) => answers.set(command, answer),
    emit: (name, payload) => transport.deliverForTesting(name, payload),
  };
}

/** Lets every answer already given reach its awaiting code. */
export async function settle() {
  for (let round = 0; round < 20; round++) await Promise.resolve();
}
