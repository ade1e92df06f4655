import { ShieldCheck } from "lucide-react";

import { Button } from "../../components/Button";
import { permissionsStore, requiredPermissionsGranted, settingsStore } from "../../stores";
import { PermissionList } from "./PermissionList";
import { texts } from "./texts";

// The whole main window on the first start: a welcome, the permissions, and the way on. Once
// the back end has saved that onboarding is done, the main window shows its pages; a refused
// save puts the flag back, so the page stays, with the message.
export function OnboardingPage() {
  const ready = permissionsStore((state) => requiredPermissionsGranted(state.permissions));
  const error = settingsStore((state) => state.error);
  const finish = () => void settingsStore.getState().update((settings) => { settings.onboardingComplete = true; });
  return (
    <div data-page="onboarding" className="h-full overflow-y-auto">
      <div data-pellix-drag-region className="h-[52px]" />
      <div className="mx-auto flex max-w-[672px] flex-col px-8 pb-12">
        <div className="mb-8 flex flex-col items-center text-center">
          <div data-onboarding-shield className="flex h-14 w-14 items-center justify-center rounded-2xl bg-accent/[0.12]">
            <ShieldCheck size={28} aria-hidden className="text-accent" />
          </div>
          <h1 className="mt-4 text-2xl font-semibold tracking-tight">{texts.welcome}</h1>
          <p className="mt-2 max-w-[448px] text-sm text-muted">{texts.intro}</p>
        </div>
        <PermissionList />
        {error !== null && <p role="alert" className="mt-3 text-xs text-record">{error}</p>}
        <div className="mt-6 flex justify-end gap-3">
          {!ready && <Button variant="ghost" onClick={finish}>{texts.skipForNow}</Button>}
          <Button variant="primary" disabled={!ready} onClick={finish}>{texts.continue}</Button>
        </div>
      </div>
    </div>
  );
}
