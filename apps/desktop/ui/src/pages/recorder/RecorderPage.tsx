import { Camera, Headphones, Mic, NotebookPen } from "lucide-react";
import { useEffect } from "react";

import { Button } from "../../components/Button";
import { Card, CardHeader } from "../../components/Card";
import { PageHeader } from "../../components/PageHeader";
import { PreferenceRow } from "../../components/PreferenceRow";
import { ToggleSwitch } from "../../components/ToggleSwitch";
import { commands, type AppSettings } from "../../ipc";
import { callsStore, recorderStore, settingsStore, showError, type SourceType } from "../../stores";
import { CallBanner, RecordingBanner, toggleNotes } from "./Banners";
import { footerHint, startDisabled } from "./choices";
import { Select } from "./Select";
import { SourcePicker } from "./SourcePicker";
import { TargetPanel } from "./TargetPanel";
import { texts } from "./texts";

type Capture = AppSettings["capture"];

const setCapture = (change: (capture: Capture) => void) => settingsStore.getState().update((settings) => change(settings.capture));

/**
 * "Start recording": a call records from here; every other source opens the capture bar, which
 * makes its own choice of target. When the bar cannot open, the back end shows this window again
 * and the page says why.
 */
export async function startFromPage(source: SourceType) {
  if (source === "call") {
    await recorderStore.getState().start();
    return;
  }
  const result = await commands.openCaptureBar(source);
  if (result.status === "error") showError(result.error.message);
}

function AudioCard({ source, capture }: { source: SourceType; capture: Capture }) {
  return (
    <Card>
      <CardHeader title={texts.audioHeader} description={texts.audioDescription} />
      <PreferenceRow title={source === "call" ? texts.callAudio : texts.systemAudio} description={texts.systemAudioDescription}>
        <Headphones size={16} aria-hidden className="text-muted" />
        <ToggleSwitch label={texts.recordSystemAudio} checked={capture.recordSystemAudio}
          onChange={(on) => void setCapture((next) => { next.recordSystemAudio = on; })} />
      </PreferenceRow>
      <PreferenceRow title={texts.microphone} description={texts.microphoneDescription}>
        <Mic size={16} aria-hidden className="text-muted" />
        <ToggleSwitch label={texts.recordMicrophone} checked={capture.recordMicrophone}
          onChange={(on) => void setCapture((next) => { next.recordMicrophone = on; })} />
      </PreferenceRow>
    </Card>
  );
}

function CameraCard({ capture }: { capture: Capture }) {
  // The list itself is selected: a fresh empty list each time would never settle.
  const targets = recorderStore((state) => state.targets);
  const cameras = targets?.cameras ?? [];
  return (
    <Card>
      <CardHeader title={texts.cameraHeader} description={texts.cameraDescription} />
      <PreferenceRow title={texts.webcam} description={capture.camera === null ? texts.noCamera : texts.cameraChosen}>
        <Camera size={16} aria-hidden className="text-muted" />
        <Select label={texts.webcam} value={capture.camera ?? ""} className="min-w-[192px]"
          options={[{ value: "", label: texts.none }, ...cameras.map((camera) => ({ value: camera.id, label: camera.name }))]}
          onChange={(value) => void setCapture((next) => { next.camera = value === "" ? null : value; })} />
      </PreferenceRow>
    </Card>
  );
}

function Footer({ source, capture }: { source: SourceType; capture: Capture }) {
  const state = recorderStore((recorder) => recorder.status.state);
  return (
    <div className="flex items-center justify-between gap-4 rounded-xl bg-panel px-5 py-4">
      <p className="min-w-0 text-xs text-muted">{footerHint(source, capture)}</p>
      <div className="flex shrink-0 items-center gap-2">
        <Button variant="ghost" size="lg" title={texts.notesTooltip} onClick={() => void toggleNotes()}>
          <NotebookPen size={16} />{texts.notes}
        </Button>
        <Button variant="record" size="lg" disabled={startDisabled(state, source, capture)} onClick={() => void startFromPage(source)}>
          {texts.startRecording}
        </Button>
      </div>
    </div>
  );
}

export function RecorderPage() {
  const settings = settingsStore((state) => state.settings);
  const source = recorderStore((state) => state.sourceType);
  const recorderState = recorderStore((state) => state.status.state);
  const callActive = callsStore((state) => state.active.length > 0);
  useEffect(() => { void recorderStore.getState().loadTargets(); }, []);
  if (settings === null) return <div data-page="recorder" />;
  const capture = settings.capture;
  return (
    <div data-page="recorder">
      <PageHeader title={texts.title} subtitle={texts.subtitle} />
      <div className="flex flex-col gap-6 px-8 pb-10">
        {recorderState !== "idle" && <RecordingBanner />}
        {callActive && recorderState === "idle" && <CallBanner />}
        <SourcePicker />
        <TargetPanel />
        <AudioCard source={source} capture={capture} />
        {source !== "call" && <CameraCard capture={capture} />}
        <Footer source={source} capture={capture} />
      </div>
    </div>
  );
}
