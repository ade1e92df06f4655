// A fallible command's answer as pages use it: {status "ok", data} or {status "error", error},
// where error is the command's {message}. A script error (a fault of the page or of the shell)
// is not a command's answer and is thrown on unchanged.

import type { CommandError, Result } from "./bindings";
import { normaliseRejection } from "./transport";

export type { CommandError, Result };

function isCommandError(value: unknown): value is CommandError {
  return typeof value === "object" && value !== null && !(value instanceof Error)
    && typeof (value as { message?: unknown }).message === "string";
}

export async function toResult<T>(promise: Promise<T>): Promise<Result<T, CommandError>> {
  try {
    return { status: "ok", data: await promise };
  } catch (rejected) {
    const normalised = normaliseRejection(rejected);
    if (isCommandError(normalised)) return { status: "error", error: { message: normalised.message } };
    throw rejected;
  }
}

/** The data of an "ok" result; for an "error" result throws an Error with the command's message unchanged. */
export function unwrap<T>(result: Result<T, CommandError>): T {
  if (result.status === "ok") return result.data;
  throw new Error(result.error.message);
}
