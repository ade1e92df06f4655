// The main window's start-up: the first loads, the recovered-recordings toast, and the event
// subscriptions that make the stores follow the back end. Returns the function that ends them.

import { commands, events, onWindowFocus, type AppEvent, type Unlisten } from "../ipc";
import { strings } from "../strings";
import { callsStore } from "./calls";
import { exportEventTarget } from "./exportEvents";
import { languageName } from "./language";
import { librarySearchStore } from "./librarySearch";
import { permissionsStore } from "./permissions";
import { recorderStore } from "./recorder";
import { routeStore } from "./route";
import { settingsStore } from "./settings";
import { toastStore } from "./toasts";
import { transcriptStore } from "./transcript";

const info = (message: string) => toastStore.getState().show(message, "info");
const error = (message: string) => toastStore.getState().show(message, "error");
const progressOf = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

function reloadHeldTranscript(id: string) {
  if (transcriptStore.getState().recordingId === id) void transcriptStore.getState().load(id);
}

/** What the main window does with one AppEvent; an event of a type it does not know is ignored. */
export function reactToAppEvent(event: AppEvent) {
  switch (event.type) {
    case "permissionsChanged":
      void permissionsStore.getState().refresh();
      break;
    case "settingsChanged":
      void settingsStore.getState().reloadIfIdle();
      break;
    case "libraryChanged":
      void librarySearchStore.getState().refresh();
      break;
    case "recorderChanged":
      recorderStore.getState().setStatus(event.status);
      break;
    case "recordingSaved":
      routeStore.getState().openRecording(event.id);
      info(strings.recordingSaved);
      break;
    case "recordingFailed":
      error(event.message);
      break;
    case "transcriptionProgress":
      transcriptStore.getState().setProgress(event.id, progressOf(event.progress));
      break;
    case "transcriptionFinished":
      transcriptStore.getState().setProgress(event.id, null);
      reloadHeldTranscript(event.id);
      void librarySearchStore.getState().refresh();
      break;
    case "transcriptionFailed":
      transcriptStore.getState().setProgress(event.id, null);
      error(strings.transcriptionFailed(event.message));
      break;
    case "translationFinished":
      transcriptStore.getState().finishTranslation(event.id);
      reloadHeldTranscript(event.id);
      info(strings.captionsReady(languageName(event.language)));
      break;
    case "translationFailed":
      transcriptStore.getState().finishTranslation(event.id, event.message);
      error(event.message);
      break;
    case "exportProgress":
      exportEventTarget()?.onProgress(event.id, progressOf(event.progress));
      break;
    case "exportFinished":
      exportEventTarget()?.onFinished(event.id, event.path);
      break;
    case "exportFailed":
      exportEventTarget()?.onFailed(event.id, event.message);
      if (!event.message.toLowerCase().includes("cancel")) error(strings.exportFailed(event.message));
      break;
    case "callDetected":
    case "callEnded":
      void callsStore.getState().refresh();
      break;
    default:
      break;
  }
}

function onWindowFocused() {
  void permissionsStore.getState().refresh();
  if (recorderStore.getState().status.state === "idle") void recorderStore.getState().loadTargets();
}

async function showRecovered() {
  let titles: string[];
  try {
    titles = await commands.takeRecoveredRecordings();
  } catch {
    return;
  }
  const message = Array.isArray(titles) ? strings.recovered(titles) : null;
  if (message) info(message);
}

async function loadStatus() {
  try {
    recorderStore.getState().setStatus(await commands.recorderStatus());
  } catch {
    // A refused value command leaves the initial state.
  }
}

export function connectAppEvents(): () => void {
  let connected = true;
  const stops: Unlisten[] = [];
  const keep = (pending: Promise<Unlisten>) => {
    void pending.then((stop) => {
      if (connected) stops.push(stop);
      else stop();
    });
  };
  // Subscribed first, so that events arriving during the loads are already handled.
  keep(events.pellixEvent.listen(({ payload }) => {
    if (typeof payload === "object" && payload !== null && typeof payload.type === "string") reactToAppEvent(payload);
  }));
  keep(events.areaSelected.listen(({ payload }) => {
    recorderStore.getState().select({ area: payload, displayId: payload.displayId });
  }));
  keep(onWindowFocus((focused) => {
    if (focused) onWindowFocused();
  }));

  void settingsStore.getState().load();
  void permissionsStore.getState().refresh();
  void librarySearchStore.getState().refresh();
  void loadStatus();
  void callsStore.getState().refresh();
  void showRecovered();

  return () => {
    connected = false;
    for (const stop of stops.splice(0)) stop();
  };
}
