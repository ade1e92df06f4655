import { Phone, PhoneOff } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";

import { Button } from "../../components/Button";
import { classes } from "../../components/classes";
import { useTransparentBackground } from "../../frame/transparent";
import { commands, type AppSettings, type CallRecordingMode } from "../../ipc";
import { strings } from "../../strings";
import {
  callParamsOf, endedPromptSeconds, recordCall, runEndedCountdown, saveConsent, startPromptLifetimeMs, type EndedCountdown,
} from "./callPrompt";

interface CardProps {
  tone: "success" | "record";
  icon: ReactNode;
  title: string;
  text: ReactNode;
  children: ReactNode;
}

// The badge, title and text side by side; below them, across the card, what the user can do.
function Card({ tone, icon, title, text, children }: CardProps) {
  return (
    <div className="h-full p-2">
      <div className="flex h-full flex-col gap-2 rounded-2xl border border-border bg-panel/95 p-4 shadow-2xl backdrop-blur-2xl">
        <div className="flex items-start gap-3">
          <span className={classes("flex h-9 w-9 shrink-0 items-center justify-center rounded-full",
            tone === "success" ? "bg-success/15 text-success" : "bg-record/15 text-record")}>
            {icon}
          </span>
          <div className="min-w-0">
            {/* The app's name comes from outside: text only. */}
            <p data-call-title className="truncate text-[14px] font-semibold">{title}</p>
            {text}
          </div>
        </div>
        {children}
      </div>
    </div>
  );
}

function StartPrompt({ app, id }: { app: string; id: string }) {
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let gone = false;
    commands.getSettings().then((read) => { if (!gone) setSettings(read); }, () => {});
    const timer = setTimeout(() => void commands.dismissCallPrompt().catch(() => {}), startPromptLifetimeMs);
    return () => {
      gone = true;
      clearTimeout(timer);
    };
  }, []);
  const record = async (mode: CallRecordingMode) => {
    setBusy(true);
    setError(null);
    const message = await recordCall(id, mode);
    if (message !== null) {
      setError(message);
      setBusy(false);
    }
  };
  const consent = async (acknowledged: boolean) => {
    const saved = await saveConsent(acknowledged);
    if (saved) setSettings(saved);
  };
  return (
    <Card tone="success" icon={<Phone size={18} aria-hidden />} title={strings.callDetected(app)}
      text={<p className="text-[12px] text-muted">{strings.callRecordBothSides}</p>}>
      <div className="mt-auto flex flex-col gap-2">
        {settings !== null && !settings.calls.consentAcknowledged && (
          <label data-consent-line className="flex items-center gap-2 text-[11px] text-muted">
            <input type="checkbox" onChange={(event) => void consent(event.target.checked)} />
            <span>{strings.callConsent}</span>
          </label>
        )}
        {error !== null && <p role="alert" className="text-[12px] text-record">{error}</p>}
        <div className="flex items-center gap-2">
          <Button variant="record" size="sm" disabled={busy} onClick={() => void record("audio")}>{strings.recordCall}</Button>
          <Button variant="secondary" size="sm" disabled={busy} onClick={() => void record("screen")}>{strings.recordWithScreen}</Button>
          <Button variant="ghost" size="sm" className="ml-auto" onClick={() => void commands.dismissCallPrompt().catch(() => {})}>
            {strings.ignore}
          </Button>
        </div>
      </div>
    </Card>
  );
}

function EndedPrompt({ app }: { app: string }) {
  const [seconds, setSeconds] = useState(endedPromptSeconds);
  const run = useRef<EndedCountdown | null>(null);
  useEffect(() => {
    const started = runEndedCountdown(setSeconds);
    run.current = started;
    return () => started.dispose();
  }, []);
  return (
    <Card tone="record" icon={<PhoneOff size={18} aria-hidden />} title={strings.callEnded(app)}
      text={<p data-call-seconds className="text-[12px] text-muted">{strings.savingRecordingIn(seconds)}</p>}>
      <div className="mt-auto flex items-center gap-2">
        <Button variant="record" size="sm" onClick={() => run.current?.stopNow()}>{strings.stopNow}</Button>
        <Button variant="secondary" size="sm" onClick={() => run.current?.keepRecording()}>{strings.keepRecording}</Button>
      </div>
    </Card>
  );
}

// The prompt for a call that began or a recorded call that ended. Its parameters are read from
// the address as written, not from the decoded ones the frame hands on, so that "+" stays "+".
export function CallPromptPage() {
  useTransparentBackground();
  const [params] = useState(() => callParamsOf(window.location.hash));
  return (
    <div data-page="call-prompt" data-mode={params.mode} className="h-full">
      {params.mode === "ended" ? <EndedPrompt app={params.app} /> : <StartPrompt app={params.app} id={params.id} />}
    </div>
  );
}
