// The countdown before a recording: the seconds from the settings, at least one, each shown for
// a second; at zero the back end is told once to begin. A cancel ends it for good, and so does
// the page going away, so no late tick confirms a recording the user no longer waits for.

import { commands } from "../../ipc";

export const countdownTickMs = 1000;

export function firstSeconds(countdownSecs: unknown): number {
  const seconds = typeof countdownSecs === "number" && Number.isFinite(countdownSecs) ? Math.floor(countdownSecs) : 0;
  return Math.max(1, seconds);
}

export interface CountdownRun {
  /** A press anywhere or Escape. */
  cancel(): void;
  /** The page went away. */
  dispose(): void;
}

// `show` hears the seconds left: null while unknown and at zero.
export function runCountdown(show: (seconds: number | null) => void): CountdownRun {
  let over = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const tick = (left: number) => {
    if (over) return;
    show(left > 0 ? left : null);
    if (left > 0) {
      timer = setTimeout(() => tick(left - 1), countdownTickMs);
      return;
    }
    over = true;
    void commands.confirmCountdown().catch(() => {});
  };
  commands.getSettings().then((settings) => tick(firstSeconds(settings.capture?.countdownSecs)), () => show(null));
  return {
    cancel() {
      if (over) return;
      over = true;
      clearTimeout(timer);
      void commands.cancelCountdown().catch(() => {});
    },
    dispose() {
      over = true;
      clearTimeout(timer);
    },
  };
}
