// What the call prompt reads from its address and sends. Its parameters are split at "&" and
// each decoded with decodeURIComponent, so a "+" in an app's name stays a "+". The ended prompt
// stops the recording once, whether its count or "Stop now" comes first.

import { commands, type CallRecordingMode } from "../../ipc";

export const startPromptLifetimeMs = 120_000;
export const endedPromptSeconds = 10;
export const endedTickMs = 1000;

export interface CallParams {
  mode: "start" | "ended";
  app: string;
  id: string;
}

function decoded(value: string): string {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

/** The parameters of "#/call?mode=…&app=…&id=…"; the first of a repeated name counts. */
export function callParamsOf(hash: string): CallParams {
  const question = hash.indexOf("?");
  const found = new Map<string, string>();
  if (question >= 0) {
    for (const pair of hash.slice(question + 1).split("&")) {
      if (pair === "") continue;
      const equals = pair.indexOf("=");
      const name = decoded(equals < 0 ? pair : pair.slice(0, equals));
      if (!found.has(name)) found.set(name, decoded(equals < 0 ? "" : pair.slice(equals + 1)));
    }
  }
  const app = found.get("app");
  return { mode: found.get("mode") === "ended" ? "ended" : "start", app: app ? app : "Call", id: found.get("id") ?? "" };
}

/** null on success (the back end closes the prompt), else the message to show. */
export async function recordCall(id: string, mode: CallRecordingMode): Promise<string | null> {
  try {
    const answer = await commands.recordCall(id, mode);
    return answer.status === "ok" ? null : answer.error.message;
  } catch (failed) {
    return failed instanceof Error ? failed.message : String(failed);
  }
}

/**
 * The consent saved on top of the settings as they are now, so nothing another window saved
 * since the prompt appeared is undone; the saved settings, or null when the save failed.
 */
export async function saveConsent(acknowledged: boolean) {
  try {
    const settings = await commands.getSettings();
    const answer = await commands.updateSettings({ ...settings, calls: { ...settings.calls, consentAcknowledged: acknowledged } });
    return answer.status === "ok" ? answer.data : null;
  } catch {
    return null;
  }
}

export interface EndedCountdown {
  stopNow(): void;
  keepRecording(): void;
  dispose(): void;
}

export function runEndedCountdown(show: (seconds: number) => void): EndedCountdown {
  let over = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const end = () => {
    over = true;
    clearTimeout(timer);
  };
  const stop = async () => {
    if (over) return;
    end();
    await commands.stopRecording().catch(() => {});
    await commands.dismissCallPrompt().catch(() => {});
  };
  const tick = (left: number) => {
    if (over) return;
    show(left);
    if (left <= 0) void stop();
    else timer = setTimeout(() => tick(left - 1), endedTickMs);
  };
  tick(endedPromptSeconds);
  return {
    stopNow: () => void stop(),
    keepRecording() {
      if (over) return;
      end();
      void commands.dismissCallPrompt().catch(() => {});
    },
    dispose: end,
  };
}
