import { Crop, RefreshCw } from "lucide-react";
import type { ReactNode } from "react";

import { Button } from "../../components/Button";
import { Card, CardHeader } from "../../components/Card";
import { PreferenceRow } from "../../components/PreferenceRow";
import { commands, type CaptureTargets, type DisplayInfo } from "../../ipc";
import { recorderStore, showError } from "../../stores";
import { areaDisplay, areaText, displayEntry } from "./choices";
import { Select } from "./Select";
import { texts } from "./texts";
import { WindowList } from "./WindowList";

function RefreshButton() {
  const loadTargets = recorderStore((state) => state.loadTargets);
  return (
    <Button variant="ghost" size="sm" className="!px-1.5" aria-label={texts.refreshSources} title={texts.refreshSources}
      onClick={() => void loadTargets()}>
      <RefreshCw size={14} />
    </Button>
  );
}

function TargetCard({ title, description, children }: { title: string; description?: string; children: ReactNode }) {
  return (
    <Card>
      <CardHeader title={title} description={description} action={<RefreshButton />} />
      {children}
    </Card>
  );
}

async function pickArea(display: DisplayInfo | null) {
  if (display === null) return;
  const result = await commands.openAreaPicker(display);
  if (result.status === "error") showError(result.error.message);
}

function AreaRow({ targets }: { targets: CaptureTargets }) {
  const displayId = recorderStore((state) => state.displayId);
  const area = recorderStore((state) => state.area);
  const select = recorderStore((state) => state.select);
  const shown = areaDisplay(targets, displayId);
  return (
    <div className="flex items-center justify-between gap-6 px-5 py-3.5">
      <div className="flex min-w-0 items-center gap-3">
        <Select label={texts.areaHeader} value={String(shown?.id ?? "")}
          options={targets.displays.map((display) => ({ value: String(display.id), label: display.name }))}
          onChange={(value) => select({ displayId: Number(value), area: null })} />
        <span className="truncate text-sm text-muted">{areaText(area)}</span>
      </div>
      <Button size="sm" variant={area === null ? "primary" : "secondary"} onClick={() => void pickArea(shown)}>
        <Crop size={14} />
        {area === null ? texts.selectArea : texts.changeArea}
      </Button>
    </div>
  );
}

function DeviceRow({ targets }: { targets: CaptureTargets }) {
  const deviceId = recorderStore((state) => state.deviceId);
  const select = recorderStore((state) => state.select);
  if (targets.devices.length === 0) return <p className="px-5 py-3.5 text-xs text-muted">{texts.noDevices}</p>;
  return (
    <PreferenceRow title={texts.record}>
      <Select label={texts.record} value={deviceId ?? ""}
        options={targets.devices.map((device) => ({ value: device.id, label: device.name }))}
        onChange={(value) => select({ deviceId: value })} />
    </PreferenceRow>
  );
}

function TargetBody({ targets }: { targets: CaptureTargets }) {
  const source = recorderStore((state) => state.sourceType);
  const displayId = recorderStore((state) => state.displayId);
  const audioApp = recorderStore((state) => state.audioApp);
  const select = recorderStore((state) => state.select);
  switch (source) {
    case "display":
      return (
        <TargetCard title={texts.displayHeader}>
          <PreferenceRow title={texts.record}>
            <Select label={texts.displayHeader} value={String(displayId ?? "")}
              options={targets.displays.map((display) => ({ value: String(display.id), label: displayEntry(display) }))}
              onChange={(value) => select({ displayId: Number(value) })} />
          </PreferenceRow>
        </TargetCard>
      );
    case "window":
      return <TargetCard title={texts.windowHeader} description={texts.windowDescription}><WindowList windows={targets.windows} /></TargetCard>;
    case "area":
      return <TargetCard title={texts.areaHeader}><AreaRow targets={targets} /></TargetCard>;
    case "device":
      return <TargetCard title={texts.deviceHeader} description={texts.deviceDescription}><DeviceRow targets={targets} /></TargetCard>;
    case "call":
      return (
        <TargetCard title={texts.callHeader} description={texts.callDescription}>
          <PreferenceRow title={texts.recordAudioFrom}>
            <Select label={texts.recordAudioFrom} value={audioApp ?? ""}
              options={[{ value: "", label: texts.allApps }, ...targets.apps.map((app) => ({ value: app.bundleId, label: app.name }))]}
              onChange={(value) => select({ audioApp: value === "" ? null : value })} />
          </PreferenceRow>
        </TargetCard>
      );
  }
}

// The card of the chosen source's target; while the targets are being listed, or when the
// listing failed, a card of the same height says so.
export function TargetPanel() {
  const targets = recorderStore((state) => state.targets);
  const error = recorderStore((state) => state.targetsError);
  if (error !== null) {
    return (
      <Card className="min-h-[120px] px-5 py-4">
        <p className="text-sm text-record">{error}</p>
        <p className="mt-1 text-xs text-muted">{texts.targetsHint}</p>
      </Card>
    );
  }
  if (targets === null) {
    return <Card className="min-h-[120px] px-5 py-4"><p className="text-sm text-muted">{texts.lookingForScreens}</p></Card>;
  }
  return <TargetBody targets={targets} />;
}
