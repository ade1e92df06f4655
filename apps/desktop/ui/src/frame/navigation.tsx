// The main window's pages and the sidebar's destinations.

import { Circle, LibraryBig, Settings } from "lucide-react";
import type { ComponentType, ReactNode } from "react";

import { EditorPage } from "../editor/EditorPage";
import { LibraryPage } from "../pages/library/LibraryPage";
import { RecorderPage } from "../pages/recorder/RecorderPage";
import { RecordingPage } from "../pages/recording/RecordingPage";
import { SettingsPage } from "../pages/settings/SettingsPage";
import type { Route } from "../stores";
import { strings } from "../strings";

export interface NavItem {
  label: string;
  route: Route;
  icon: ReactNode;
}

export const navItems: readonly NavItem[] = [
  { label: strings.navRecord, route: "recorder", icon: <Circle size={16} className="fill-record text-record" /> },
  { label: strings.navLibrary, route: "library", icon: <LibraryBig size={16} /> },
  { label: strings.navSettings, route: "settings", icon: <Settings size={16} /> },
];

// The one recording's pages belong to the library.
export function isCurrent(item: NavItem, route: Route): boolean {
  return item.route === route || (item.route === "library" && (route === "recording" || route === "editor"));
}

export const mainPages: Record<Route, ComponentType> = {
  recorder: RecorderPage,
  library: LibraryPage,
  settings: SettingsPage,
  recording: RecordingPage,
  editor: EditorPage,
};
