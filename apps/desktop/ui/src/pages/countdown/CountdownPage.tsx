import { useEffect, useRef, useState } from "react";

import { useTransparentBackground } from "../../frame/transparent";
import { strings } from "../../strings";
import { runCountdown, type CountdownRun } from "./countdownRun";

// The whole window is one button that cancels; the disc in its middle shows the seconds left.
export function CountdownPage() {
  useTransparentBackground();
  const [seconds, setSeconds] = useState<number | null>(null);
  const run = useRef<CountdownRun | null>(null);
  useEffect(() => {
    const started = runCountdown(setSeconds);
    run.current = started;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") started.cancel();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      started.dispose();
    };
  }, []);
  return (
    <button
      type="button"
      data-page="countdown"
      aria-label={strings.cancelRecording}
      onPointerDown={() => run.current?.cancel()}
      onClick={() => run.current?.cancel()}
      className="flex h-full w-full cursor-default items-center justify-center bg-transparent focus:outline-none"
    >
      <span
        data-countdown-disc
        className="flex h-[176px] w-[176px] flex-col items-center justify-center rounded-full bg-black/70 text-white shadow-2xl backdrop-blur-xl"
      >
        <span data-countdown-seconds className="h-[80px] text-[72px] font-semibold leading-[80px] tabular-nums">
          {seconds ?? ""}
        </span>
        <span className="text-[11px] text-white/60">{strings.escToCancel}</span>
      </span>
    </button>
  );
}
