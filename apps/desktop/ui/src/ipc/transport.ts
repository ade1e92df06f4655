// How a page reaches the back end. In a window of the shell: the "pellix" script message
// handler for commands and window.__pellix_deliver for events. In a browser driven by the tests:
// the test endpoint's POST /ipc/<command> and its GET /events stream. The page never names its
// window: the shell knows which view sent a message, and the endpoint reads the label the test's
// browser context sends with every request.
//
// A rejection is normalised here, once: the back end rejects a command's own failure with a
// {message} object, but a refused invocation (bad arguments, a window without the right, an
// unknown name) with a plain string. Both become {message}, so nothing above reads "undefined".

export interface PellixEventMessage<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (message: PellixEventMessage<T>) => void;
export type Unlisten = () => void;

type Answer = { ok?: unknown; err?: unknown };

interface PellixHandler {
  /** The shell answers with the JSON text of {ok} or {err}. */
  postMessage(message: { cmd: string; args: unknown }): Promise<string | Answer>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { pellix?: PellixHandler } };
    __pellix_deliver?: (event: string, payload: unknown) => void;
  }
}

export interface RejectedMessage {
  message: string;
}

/** A refusal as the page sees it: a plain-string rejection becomes {message}; anything else is kept. */
export function normaliseRejection(rejected: unknown): unknown {
  if (typeof rejected === "string") return { message: rejected };
  return rejected;
}

function pageHandler(): PellixHandler | undefined {
  return typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.pellix;
}

async function invokeRaw(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const handler = pageHandler();
  if (handler) {
    const posted = await handler.postMessage({ cmd, args });
    const answer: Answer = typeof posted === "string" ? JSON.parse(posted) : posted;
    if (Object.prototype.hasOwnProperty.call(answer, "ok")) return answer.ok;
    throw answer.err;
  }
  const response = await fetch(`/ipc/${encodeURIComponent(cmd)}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  const text = await response.text();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    // A refusal before the command (a missing token, a body too large) is plain text.
    value = text;
  }
  if (!response.ok) throw value;
  return value;
}

/** Sends `cmd` with its named arguments; rejects with {message} or with a script error unchanged. */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await invokeRaw(cmd, args)) as T;
  } catch (rejected) {
    throw normaliseRejection(rejected);
  }
}

// Event delivery: one table of handlers per page, fed by whichever source the page has.
const handlers = new Map<string, Set<EventHandler>>();
let nextEventId = 1;
let source: EventSource | null = null;

function deliver(event: string, payload: unknown) {
  const listening = handlers.get(event);
  if (!listening) return;
  const message = { event, id: nextEventId++, payload };
  for (const handler of [...listening]) {
    try {
      handler(message);
    } catch (error) {
      // One listener's fault costs only its own event.
      console.error(error);
    }
  }
}

function connectSource() {
  if (typeof window === "undefined") return;
  if (pageHandler()) {
    window.__pellix_deliver = deliver;
    return;
  }
  if (source || typeof EventSource === "undefined") return;
  source = new EventSource("/events");
  source.onmessage = (message: MessageEvent<string>) => {
    let parsed: unknown;
    try {
      parsed = JSON.parse(message.data);
    } catch {
      return;
    }
    if (typeof parsed !== "object" || parsed === null) return;
    const { event, payload } = parsed as { event?: unknown; payload?: unknown };
    if (typeof event === "string") deliver(event, payload);
  };
}

/** Listens to the event `name`; resolves with the function that stops listening. */
export async function listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<Unlisten> {
  connectSource();
  let listening = handlers.get(name);
  if (!listening) {
    listening = new Set();
    handlers.set(name, listening);
  }
  const entry = handler as EventHandler;
  listening.add(entry);
  return () => {
    listening.delete(entry);
  };
}

/** For tests of this layer: hands an event to the page's listeners as a source would. */
export const deliverForTesting = deliver;

/** For tests of this layer's users: how many listeners the event `name` has. */
export const listenerCountForTesting = (name: string) => handlers.get(name)?.size ?? 0;
