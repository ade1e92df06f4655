// The page's side of the bridge, until the web interface takes it over: `invoke` calls a command
// through the "pellix" message handler and settles as the back end answered (a rejection is the
// value it rejected with: an object such as {message} or a plain string); `listen` hears events
// the shell delivers through window.__pellix_deliver.

const listeners = new Map(); // event name → Set of handlers

window.__pellix_deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers)
        return;
    for (const handler of [...handlers])
        handler({ event, payload });
};

// Script messages reach the shell as plain values, where binary data would become an object of
// indices: bytes travel as base64 under their own key.
function message(cmd, args) {
    if (!(args instanceof ArrayBuffer) && !ArrayBuffer.isView(args))
        return { cmd, args };
    const bytes = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    let binary = "";
    for (let at = 0; at < bytes.length; at += 0x8000)
        binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    return { cmd, bytes: btoa(binary) };
}

export async function invoke(cmd, args) {
    // The shell answers with the JSON text of {ok} or {err}.
    const posted = await window.webkit.messageHandlers.pellix.postMessage(message(cmd, args));
    const answer = typeof posted === "string" ? JSON.parse(posted) : posted;
    if (Object.prototype.hasOwnProperty.call(answer, "ok"))
        return answer.ok;
    throw answer.err;
}

// Resolves with the function that stops listening.
export async function listen(event, handler) {
    if (!listeners.has(event))
        listeners.set(event, new Set());
    const handlers = listeners.get(event);
    const entry = (message) => handler(message);
    handlers.add(entry);
    return () => handlers.delete(entry);
}
