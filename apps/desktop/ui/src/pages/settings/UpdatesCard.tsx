import { RefreshCw } from "lucide-react";
import { useEffect, useState } from "react";

import { Button } from "../../components/Button";
import { Card, CardHeader } from "../../components/Card";
import { classes } from "../../components/classes";
import { PreferenceRow } from "../../components/PreferenceRow";
import { ToggleSwitch } from "../../components/ToggleSwitch";
import { commands, events, type UpdateStatus } from "../../ipc";
import { settingsStore } from "../../stores";
import { texts, updateStatusText } from "./texts";

// The software update's state and its one action, as the back end last reported them while the
// page is shown.
export function UpdatesCard() {
  const [status, setStatus] = useState<UpdateStatus>({ state: "idle" });
  const [restartError, setRestartError] = useState<string | null>(null);
  const autoInstall = settingsStore((state) => state.settings?.updates.autoInstall ?? false);

  useEffect(() => {
    let shown = true;
    const stop = events.updateChanged.listen(({ payload }) => { if (shown) setStatus(payload); });
    commands.updateStatus().then((answer) => { if (shown) setStatus(answer); }, () => {});
    return () => {
      shown = false;
      void stop.then((unlisten) => unlisten());
    };
  }, []);

  const restart = async () => {
    setRestartError(null);
    try {
      const result = await commands.restartToUpdate();
      if (result.status === "error") setRestartError(result.error.message);
    } catch (error) {
      setRestartError(error instanceof Error ? error.message : String(error));
    }
  };
  const keep = (pending: Promise<UpdateStatus>) => pending.then(setStatus, () => {});

  let control;
  if (status.state === "ready") {
    control = <Button size="sm" variant="primary" onClick={() => void restart()}>{texts.restartToUpdate}</Button>;
  } else if (status.state === "available") {
    const version = status.version;
    control = <Button size="sm" variant="primary" onClick={() => keep(commands.installUpdate())}>{texts.install(version)}</Button>;
  } else {
    const busy = status.state === "checking" || status.state === "downloading";
    control = (
      <Button size="sm" disabled={busy || status.state === "disabled"} onClick={() => keep(commands.checkForUpdates(autoInstall))}>
        <RefreshCw size={14} aria-hidden className={classes(busy && "animate-spin")} />
        {texts.checkNow}
      </Button>
    );
  }

  return (
    <Card>
      <CardHeader title={texts.updates} />
      <PreferenceRow title={texts.softwareUpdate} description={<span data-update-text>{restartError ?? updateStatusText(status)}</span>}>
        {control}
      </PreferenceRow>
      <PreferenceRow title={texts.autoInstall} description={texts.autoInstallDescription}>
        <ToggleSwitch label={texts.autoInstall} checked={autoInstall}
          onChange={(checked) => void settingsStore.getState().update((settings) => { settings.updates.autoInstall = checked; })} />
      </PreferenceRow>
    </Card>
  );
}
