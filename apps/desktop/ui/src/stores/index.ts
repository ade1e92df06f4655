// The stores of one window, and the main window's start-up.

export { routeStore, type Route } from "./route";
export { toastStore, showError, toastLifetimeMs, type Toast, type ToastTone } from "./toasts";
export { callsStore } from "./calls";
export { librarySearchStore, searchDelayMs } from "./librarySearch";
export { permissionsStore, requiredPermissionsGranted } from "./permissions";
export { settingsStore, type SettingsChange } from "./settings";
export { recorderStore, repairChoices, idleStatus, type RecorderChoices, type SourceType } from "./recorder";
export { transcriptStore } from "./transcript";
export { languageName } from "./language";
export { attachExportEvents, type ExportEventTarget } from "./exportEvents";
export { connectAppEvents, reactToAppEvent } from "./appEvents";
export { ToastStack } from "./ToastStack";
