import { FolderOpen } from "lucide-react";

import { Button, focusRing } from "../../components/Button";
import { Card, CardHeader } from "../../components/Card";
import { classes } from "../../components/classes";
import { PageHeader } from "../../components/PageHeader";
import { PreferenceRow } from "../../components/PreferenceRow";
import { ToggleSwitch } from "../../components/ToggleSwitch";
import { commands, type AppSettings } from "../../ipc";
import { settingsStore } from "../../stores";
import { PermissionList } from "../onboarding/PermissionList";
import { Select } from "../recorder/Select";
import { CaptionsCard } from "./CaptionsCard";
import { FeedbackCard } from "./FeedbackCard";
import { texts } from "./texts";
import { UpdatesCard } from "./UpdatesCard";

const frameRates = [{ value: "30", label: "30 fps" }, { value: "60", label: "60 fps" }];
const countdowns = [{ value: "0", label: "Off" }, { value: "3", label: "3s" }, { value: "5", label: "5s" }, { value: "10", label: "10s" }];

// Every control saves its one setting at once; a refused save puts the old value back and its
// message stays at the top until a save succeeds.
const change = (edit: (settings: AppSettings) => void) => void settingsStore.getState().update(edit);
// The back end's folder, log and website commands say nothing when they fail.
const quietly = (pending: Promise<unknown>) => void pending.catch(() => {});

function Switch({ label, checked, set }: { label: string; checked: boolean; set: (settings: AppSettings, checked: boolean) => void }) {
  return <ToggleSwitch label={label} checked={checked} onChange={(value) => change((settings) => set(settings, value))} />;
}

export function SettingsPage() {
  const settings = settingsStore((state) => state.settings);
  const info = settingsStore((state) => state.info);
  const error = settingsStore((state) => state.error);
  if (settings === null) return <div data-page="settings" />;
  const { capture, calls } = settings;

  return (
    <div data-page="settings">
      <PageHeader title={texts.title} />
      <div className="flex max-w-[768px] flex-col gap-6 px-8 pb-10">
        {error !== null && <p role="alert" className="text-sm text-record">{error}</p>}

        <Card>
          <CardHeader title={texts.storage} description={texts.storageDescription} />
          <PreferenceRow title={texts.recordingsFolder} description={info?.recordingsDir ?? settings.recordingsDir ?? ""}>
            <Button size="sm" onClick={() => quietly(commands.openRecordingsFolder())}>
              <FolderOpen size={14} aria-hidden />
              {texts.showInFileManager}
            </Button>
          </PreferenceRow>
        </Card>

        <Card>
          <CardHeader title={texts.recording} />
          <PreferenceRow title={texts.frameRate}>
            <Select label={texts.frameRate} value={String(capture.fps)} options={frameRates} className="w-56"
              onChange={(value) => change((next) => { next.capture.fps = Number(value); })} />
          </PreferenceRow>
          <PreferenceRow title={texts.countdown} description={texts.countdownDescription}>
            <Select label={texts.countdown} value={String(capture.countdownSecs)} options={countdowns} className="w-56"
              onChange={(value) => change((next) => { next.capture.countdownSecs = Number(value); })} />
          </PreferenceRow>
          <PreferenceRow title={texts.smoothCursor} description={texts.smoothCursorDescription}>
            <Switch label={texts.smoothCursorSwitch} checked={capture.hideCursor} set={(next, on) => { next.capture.hideCursor = on; }} />
          </PreferenceRow>
          <PreferenceRow title={texts.shortcuts} description={texts.shortcutsDescription}>
            <Switch label={texts.shortcuts} checked={capture.recordShortcuts} set={(next, on) => { next.capture.recordShortcuts = on; }} />
          </PreferenceRow>
          <PreferenceRow title={texts.hideIcons} description={texts.hideIconsDescription}>
            <Switch label={texts.hideIcons} checked={capture.hideDesktopIcons ?? true} set={(next, on) => { next.capture.hideDesktopIcons = on; }} />
          </PreferenceRow>
          <PreferenceRow title={texts.echo} description={texts.echoDescription}>
            <Switch label={texts.echo} checked={capture.echoCancellation} set={(next, on) => { next.capture.echoCancellation = on; }} />
          </PreferenceRow>
        </Card>

        <Card>
          <CardHeader title={texts.calls} />
          <PreferenceRow title={texts.detectCalls} description={texts.detectCallsDescription}>
            <Switch label={texts.detectCalls} checked={calls.detectSlackCalls} set={(next, on) => { next.calls.detectSlackCalls = on; }} />
          </PreferenceRow>
          <PreferenceRow title={texts.consent} description={texts.consentDescription}>
            <Switch label={texts.consentSwitch} checked={calls.consentAcknowledged} set={(next, on) => { next.calls.consentAcknowledged = on; }} />
          </PreferenceRow>
        </Card>

        <CaptionsCard captions={settings.captions} />
        <UpdatesCard />
        <FeedbackCard />

        <section className="flex flex-col gap-3">
          <h2 className="text-sm font-semibold">{texts.permissions}</h2>
          <PermissionList />
        </section>

        {info !== null && (
          <footer className="flex items-center justify-between gap-4 text-xs text-muted">
            <span>{texts.footer(info.version, info.bridgeVersion)}</span>
            <button type="button" className={classes("rounded hover:text-fg", focusRing)}
              onClick={() => quietly(commands.openLogsFolder())}>
              {texts.showLogs}
            </button>
          </footer>
        )}
      </div>
    </div>
  );
}
