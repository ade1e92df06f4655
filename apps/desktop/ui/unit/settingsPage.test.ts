// The settings and onboarding pages' rules: what a permission row offers, which languages the
// drop-downs list, and how the update status reads.

import { describe, expect, test } from "vitest";

import type { PermissionKind, PermissionState, UpdateStatus } from "../src/ipc";
import { permissionControl } from "../src/pages/onboarding/choices";
import { addableLanguages, needsDownload, spokenChoices } from "../src/pages/settings/choices";
import { updateStatusText } from "../src/pages/settings/texts";

describe("a permission row's control", () => {
  const row = (kind: PermissionKind, state: PermissionState) => ({ kind, state, required: false });
  test.each([
    ["granted", row("camera", "granted"), [], "allowed"],
    ["app audio granted", row("audioCapture", "granted"), [], "allowed"],
    ["app audio never offers Allow", row("audioCapture", "notDetermined"), [], "askedOnFirstCall"],
    ["app audio asked already", row("audioCapture", "denied"), ["audioCapture"], "askedOnFirstCall"],
    ["not determined", row("camera", "notDetermined"), [], "allow"],
    ["asked in this window, still not determined", row("camera", "notDetermined"), ["camera"], "howToAllow"],
    ["another kind asked", row("camera", "notDetermined"), ["microphone"], "allow"],
    ["denied", row("microphone", "denied"), [], "howToAllow"],
    ["restricted at once", row("screenRecording", "restricted"), [], "howToAllow"],
  ] as const)("%s", (_, permission, requested, shown) => {
    expect(permissionControl(permission, requested)).toBe(shown);
  });
});

describe("the language choices", () => {
  const speech = { supported: ["de-DE", "en-US", "fr-FR"], installed: ["en-US"] };
  test.each([
    ["unknown: only the current locale", null, "en-US", ["en-US"]],
    ["the back end's order", speech, "fr-FR", ["de-DE", "en-US", "fr-FR"]],
    ["a chosen locale not listed stays first", speech, "pt-BR", ["pt-BR", "de-DE", "en-US", "fr-FR"]],
  ] as const)("spoken, %s", (_, languages, locale, shown) => {
    expect(spokenChoices(languages, locale)).toEqual(shown);
  });

  test.each([
    ["no variant of the spoken language", ["en", "en-GB", "es", "ca"], [], "en-US", ["es", "ca"]],
    ["nothing added twice", ["es", "ca"], ["es"], "en-US", ["ca"]],
    ["the base language compares without case", ["ES", "ca"], [], "es-ES", ["ca"]],
    ["none available", [], [], "en-US", []],
  ] as const)("translation, %s", (_, available, chosen, locale, shown) => {
    expect(addableLanguages(available, chosen, locale)).toEqual(shown);
  });

  test.each([
    ["unknown languages read ready", null, "en-US", false],
    ["installed", speech, "en-US", false],
    ["not installed", speech, "de-DE", true],
  ] as const)("download note, %s", (_, languages, locale, shown) => {
    expect(needsDownload(languages, locale)).toBe(shown);
  });
});

describe("the update status text", () => {
  test.each<[UpdateStatus, string]>([
    [{ state: "disabled" }, "This build doesn't check for updates."],
    [{ state: "checking" }, "Checking…"],
    [{ state: "upToDate" }, "Pellix is up to date."],
    [{ state: "available", version: "0.2.0", notes: null }, "Pellix 0.2.0 is available."],
    [{ state: "downloading", version: "0.2.0", progress: null }, "Downloading Pellix 0.2.0…"],
    [{ state: "downloading", version: "0.2.0", progress: 0.42 }, "Downloading Pellix 0.2.0… 42%"],
    [{ state: "downloading", version: "0.2.0", progress: 0.996 }, "Downloading Pellix 0.2.0… 100%"],
    [{ state: "ready", version: "0.2.0", notes: "Fixes" }, "Pellix 0.2.0 is installed. Restart to use it."],
    [{ state: "failed", message: "signature check failed" }, "signature check failed"],
    [{ state: "idle" }, "Checks every few hours. Updates are signed and verified before they install."],
    [{ state: "later" } as unknown as UpdateStatus, "Checks every few hours. Updates are signed and verified before they install."],
  ])("%j", (status, text) => {
    expect(updateStatusText(status)).toBe(text);
  });
});
