// The language drop-downs' choices.

import type { SpeechLanguages } from "../../ipc";

const baseLanguage = (code: string) => code.split("-")[0].toLowerCase();

/** The spoken languages in the back end's order; only the chosen one while that list is unknown. */
export function spokenChoices(speech: SpeechLanguages | null, locale: string): string[] {
  if (speech === null) return [locale];
  return speech.supported.includes(locale) ? speech.supported : [locale, ...speech.supported];
}

/** The translation languages not chosen yet and not a variant of the spoken language. */
export function addableLanguages(available: readonly string[], chosen: readonly string[], locale: string): string[] {
  return available.filter((code) => !chosen.includes(code) && baseLanguage(code) !== baseLanguage(locale));
}

/** The spoken-language row's description: whether the chosen language still has to come. */
export function needsDownload(speech: SpeechLanguages | null, locale: string): boolean {
  return speech !== null && !speech.installed.includes(locale);
}
