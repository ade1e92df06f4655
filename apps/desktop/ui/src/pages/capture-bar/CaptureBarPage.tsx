import { AppWindow, Camera, CameraOff, Mic, MicOff, Monitor, MonitorSpeaker, Smartphone, SquareDashed, VolumeX, X, type LucideIcon } from "lucide-react";
import { useEffect, useState } from "react";

import { classes } from "../../components/classes";
import { useTransparentBackground } from "../../frame/transparent";
import { commands, events, normaliseRejection, type AppSettings, type CaptureTargets } from "../../ipc";
import { settingsStore } from "../../stores";
import { showNativeMenu, type MenuEntry } from "./nativeMenu";
import { completeSource, firstChoices, initialMode, recordingRequest, type BarChoices, type BarMode } from "./request";

type Capture = AppSettings["capture"];

const sourceButtons: readonly { mode: BarMode; label: string; icon: LucideIcon }[] = [
  { mode: "display", label: "Display", icon: Monitor },
  { mode: "window", label: "Window", icon: AppWindow },
  { mode: "area", label: "Area", icon: SquareDashed },
  { mode: "device", label: "Device", icon: Smartphone },
];

const windowText = (window: { appName: string; title: string }) => `${window.appName} — ${window.title || "Untitled"}`;

/** A source button's tooltip: its detail, else its label. */
export function sourceDetail(mode: BarMode, choices: BarChoices, targets: CaptureTargets | null): string | null {
  switch (mode) {
    case "display": {
      const displays = targets?.displays ?? [];
      return displays.length > 1 ? displays.find((display) => display.id === choices.display)?.name ?? null : null;
    }
    case "window": {
      const window = targets?.windows.find((shown) => shown.id === choices.window);
      return window ? windowText(window) : null;
    }
    case "area":
      return choices.area ? `${Math.round(choices.area.width)} × ${Math.round(choices.area.height)}` : null;
    case "device":
      return targets?.devices.find((device) => device.id === choices.device)?.name ?? null;
  }
}

const messageOf = (rejected: unknown) => {
  const normalised = normaliseRejection(rejected) as { message?: unknown };
  return typeof normalised?.message === "string" ? normalised.message : String(rejected);
};

const setCapture = (change: (capture: Capture) => void) => settingsStore.getState().update((settings) => change(settings.capture));

function BarMenuButton({ icon: Icon, label, items, onError }: { icon: LucideIcon; label: string; items: MenuEntry[]; onError: (message: string) => void }) {
  return (
    <button type="button" title={label}
      onClick={() => showNativeMenu(items).catch((rejected) => onError(messageOf(rejected)))}
      className="flex h-10 shrink-0 items-center gap-2 rounded-lg px-3 text-[13px] text-white/80 hover:bg-white/[0.08]">
      <Icon size={18} aria-hidden />
      <span className="max-w-[144px] truncate">{label}</span>
    </button>
  );
}

const Divider = () => <span aria-hidden className="mx-2 h-10 w-px shrink-0 bg-white/15" />;

export function CaptureBarPage({ params }: { params: URLSearchParams }) {
  useTransparentBackground();
  const settings = settingsStore((state) => state.settings);
  const [targets, setTargets] = useState<CaptureTargets | null>(null);
  const [choices, setChoices] = useState<BarChoices>(() => ({
    mode: initialMode(params.get("source")), display: null, window: null, device: null, area: null,
  }));
  const [message, setMessage] = useState<string | null>(null);
  const choose = (fields: Partial<BarChoices>) => setChoices((current) => ({ ...current, ...fields }));

  useEffect(() => {
    let live = true;
    void settingsStore.getState().load();
    void commands.listCaptureTargets().then((result) => {
      if (!live) return;
      if (result.status === "error") setMessage(result.error.message);
      else {
        setTargets(result.data);
        choose(firstChoices(result.data));
      }
    });
    const stop = events.areaSelected.listen(({ payload }) => choose({ area: payload, mode: "area" }));
    const onKey = (event: KeyboardEvent) => { if (event.key === "Escape") void commands.closeCaptureBar(); };
    window.addEventListener("keydown", onKey);
    return () => {
      live = false;
      void stop.then((unlisten) => unlisten());
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  if (settings === null) return <div data-page="capture-bar" data-source={choices.mode} className="h-full" />;
  const capture = settings.capture;
  const source = completeSource(choices);

  const press = async (mode: BarMode) => {
    setMessage(null);
    choose({ mode });
    const menu = (items: MenuEntry[]) => showNativeMenu(items).catch((rejected) => setMessage(messageOf(rejected)));
    if (mode === "display") {
      const displays = targets?.displays ?? [];
      if (displays.length > 1) {
        await menu(displays.map((display) => ({
          text: display.isMain ? `${display.name} (main)` : display.name, checked: display.id === choices.display,
          action: () => choose({ display: display.id }),
        })));
      }
    } else if (mode === "window") {
      const windows = targets?.windows ?? [];
      await menu(windows.length === 0 ? [{ text: "No windows to record", enabled: false }]
        : windows.map((window) => ({ text: windowText(window), checked: window.id === choices.window, action: () => choose({ window: window.id }) })));
    } else if (mode === "device") {
      const devices = targets?.devices ?? [];
      await menu(devices.length === 0 ? [{ text: "Connect an iPhone or iPad with a cable", enabled: false }]
        : devices.map((device) => ({ text: device.name, checked: device.id === choices.device, action: () => choose({ device: device.id }) })));
    } else {
      const display = targets?.displays.find((shown) => shown.id === choices.display) ?? targets?.displays[0];
      if (display === undefined) return;
      const result = await commands.openAreaPicker(display);
      if (result.status === "error") setMessage(result.error.message);
    }
  };

  const record = async () => {
    if (source === null) return;
    const result = await commands.startRecording(recordingRequest(source, capture));
    if (result.status === "error") setMessage(result.error.message);
  };

  const cameras = targets?.cameras ?? [];
  const camera = cameras.find((shown) => shown.id === capture.camera);
  return (
    <div data-page="capture-bar" data-source={choices.mode} data-pellix-drag-region
      className="flex h-full select-none items-center gap-1 rounded-bar bg-[rgba(28,28,32,0.74)] px-3 text-white">
      <button type="button" aria-label="Close" title="Close (Esc)" onClick={() => void commands.closeCaptureBar()}
        className="mr-2 flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-white/90 text-black/80">
        <X size={18} strokeWidth={3} aria-hidden />
      </button>
      <Divider />
      {sourceButtons.map(({ mode, label, icon: Icon }) => (
        <button key={mode} type="button" aria-pressed={choices.mode === mode} title={sourceDetail(mode, choices, targets) ?? label}
          onClick={() => void press(mode)}
          className={classes("flex h-[60px] w-[76px] shrink-0 flex-col items-center justify-center gap-1 rounded-lg text-[11px]",
            choices.mode === mode ? "bg-white/[0.14] text-white" : "text-white/70 hover:bg-white/[0.08]")}>
          <Icon size={24} strokeWidth={1.5} aria-hidden />
          {label}
        </button>
      ))}
      <Divider />
      <BarMenuButton icon={camera ? Camera : CameraOff} label={camera?.name ?? "No camera"} onError={setMessage}
        items={[
          { text: "No camera", checked: camera === undefined, action: () => void setCapture((next) => { next.camera = null; }) },
          ...(cameras.length > 0 ? ["separator" as const] : []),
          ...cameras.map((shown) => ({ text: shown.name, checked: shown.id === capture.camera, action: () => void setCapture((next) => { next.camera = shown.id; }) })),
        ]} />
      <BarMenuButton icon={capture.recordMicrophone ? Mic : MicOff} label={capture.recordMicrophone ? "Microphone" : "No microphone"} onError={setMessage}
        items={[
          { text: "No microphone", checked: !capture.recordMicrophone, action: () => void setCapture((next) => { next.recordMicrophone = false; }) },
          { text: "Microphone", checked: capture.recordMicrophone, action: () => void setCapture((next) => { next.recordMicrophone = true; }) },
        ]} />
      <BarMenuButton icon={capture.recordSystemAudio ? MonitorSpeaker : VolumeX}
        label={capture.recordSystemAudio ? "Sound from computer" : "No computer sound"} onError={setMessage}
        items={[
          { text: "No computer sound", checked: !capture.recordSystemAudio, action: () => void setCapture((next) => { next.recordSystemAudio = false; }) },
          { text: "Sound from computer", checked: capture.recordSystemAudio, action: () => void setCapture((next) => { next.recordSystemAudio = true; }) },
        ]} />
      {/* Empty, so it moves the window as the body around it does. */}
      <span data-bar-stretch className="h-full flex-1" />
      {message !== null && <span title={message} className="mr-2 max-w-[160px] truncate text-[11px] text-[#ff8a80]">{message}</span>}
      <button type="button" disabled={source === null} onClick={() => void record()}
        className="flex h-10 shrink-0 items-center gap-2 rounded-full bg-white/[0.14] px-4 text-[13px] font-medium hover:bg-white/[0.22] disabled:opacity-45">
        <span aria-hidden className="h-3 w-3 rounded-full bg-[#ff453a] ring-2 ring-white/85" />
        Record
      </button>
    </div>
  );
}
