import { useEffect } from "react";

import { connectAppEvents, routeStore, settingsStore, ToastStack } from "../stores";
import { OnboardingPage } from "../pages/onboarding/OnboardingPage";
import { markFrameDrawn } from "./drawnMark";
import { mainPages } from "./navigation";
import { Sidebar } from "./Sidebar";

// The main window: a blank area to move the window by until the settings are there, then the
// onboarding page until it is finished, then the sidebar beside the current page. The page
// area scrolls on its own; the toasts sit over everything.
export function MainWindow() {
  // Before the settings load, so that events arriving meanwhile are handled.
  useEffect(() => connectAppEvents(), []);
  const settings = settingsStore((state) => state.settings);
  const route = routeStore((state) => state.route);
  const loaded = settings !== null;
  useEffect(() => { if (loaded) markFrameDrawn(); }, [loaded]);

  if (settings === null) return <div data-pellix-drag-region data-page="starting" className="h-full" />;
  if (!settings.onboardingComplete) {
    return (
      <>
        <OnboardingPage />
        <ToastStack />
      </>
    );
  }
  const Page = mainPages[route];
  return (
    <div className="flex h-full">
      <Sidebar />
      <main data-page-area className="min-w-0 flex-1 overflow-y-auto">
        <Page />
      </main>
      <ToastStack />
    </div>
  );
}
