// `pellix` in the shell's own WebKitGTK windows, on an X server of the test's own with openbox
// (and a compositing manager when asked), started with the settings of a finished onboarding and
// no automatic transcription, `settings` on top, and `env` added to its environment; resolved once
// the main window shows the interface.

import path from "node:path";

import { startPrivateDisplay } from "./display.mjs";
import { interfaceShown, startPellix, writeSettings } from "./pellix.mjs";

export async function startInRealWindows({ compositor = false, settings = {}, env = {} } = {}) {
    const screen = await startPrivateDisplay({ compositor });
    try {
        const pellix = await startPellix({
            env: { ...env, DISPLAY: screen.display },
            prepare: ({ root, home }) => writeSettings(root, {
                recordingsDir: path.join(home, "Videos", "Pellix"),
                captions: { autoTranscribe: false },
                onboardingComplete: true,
                ...settings,
            }),
        });
        await interfaceShown(pellix, "main", 30000).catch(async (error) => {
            await pellix.stop();
            throw error;
        });
        return { screen, pellix };
    } catch (error) {
        await screen.stop();
        throw error;
    }
}
