import { X } from "lucide-react";
import { useEffect, useState } from "react";

import { Card, CardHeader } from "../../components/Card";
import { focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import { PreferenceRow } from "../../components/PreferenceRow";
import { ToggleSwitch } from "../../components/ToggleSwitch";
import { commands, type CaptionSettings, type SpeechLanguages } from "../../ipc";
import { languageName, settingsStore } from "../../stores";
import { Select } from "../recorder/Select";
import { addableLanguages, needsDownload, spokenChoices } from "./choices";
import { texts } from "./texts";

const changeCaptions = (change: (captions: CaptionSettings) => void) =>
  void settingsStore.getState().update((settings) => change(settings.captions));

// The languages this computer can transcribe and translate, asked for once the page shows; a
// list that does not come leaves only what the settings already name.
function useLanguages() {
  const [speech, setSpeech] = useState<SpeechLanguages | null>(null);
  const [translation, setTranslation] = useState<string[]>([]);
  useEffect(() => {
    let shown = true;
    commands.speechLanguages().then((result) => {
      if (shown && result.status === "ok") setSpeech(result.data);
    }, () => {});
    commands.translationLanguages().then((result) => {
      if (shown && result.status === "ok") setTranslation(result.data);
    }, () => {});
    return () => { shown = false; };
  }, []);
  return { speech, translation };
}

export function CaptionsCard({ captions }: { captions: CaptionSettings }) {
  const { speech, translation } = useLanguages();
  const locale = captions.sourceLocale;
  const installed = new Set(speech?.installed ?? []);

  return (
    <Card>
      <CardHeader title={texts.captions} description={texts.captionsDescription} />
      <PreferenceRow title={texts.autoTranscribe} description={texts.autoTranscribeDescription}>
        <ToggleSwitch label={texts.autoTranscribe} checked={captions.autoTranscribe}
          onChange={(checked) => changeCaptions((next) => { next.autoTranscribe = checked; })} />
      </PreferenceRow>
      <PreferenceRow title={texts.spokenLanguage}
        description={needsDownload(speech, locale) ? texts.downloadsOnFirstUse : texts.readyOffline}>
        <Select label={texts.spokenLanguage} value={locale} className="w-56"
          options={spokenChoices(speech, locale).map((code) => ({ value: code, label: languageName(code) + (installed.has(code) ? texts.installedMark : "") }))}
          onChange={(code) => changeCaptions((next) => { next.sourceLocale = code; })} />
      </PreferenceRow>
      <PreferenceRow title={texts.translateTo} description={texts.translateToDescription}>
        <Select label={texts.translateTo} value="" className="w-56"
          options={[{ value: "", label: texts.addLanguage }, ...addableLanguages(translation, captions.translateTo, locale).map((code) => ({ value: code, label: languageName(code) }))]}
          onChange={(code) => {
            if (code !== "") changeCaptions((next) => { if (!next.translateTo.includes(code)) next.translateTo.push(code); });
          }} />
      </PreferenceRow>
      {captions.translateTo.length > 0 && (
        <div className="flex flex-wrap gap-2 border-t border-border px-5 py-3.5">
          {captions.translateTo.map((code) => (
            <span key={code} data-language-chip={code} className="inline-flex items-center gap-1 rounded-full bg-surface-2 py-1 pl-3 pr-1 text-xs">
              {languageName(code)}
              <button type="button" aria-label={texts.removeLanguage(languageName(code))}
                className={classes("rounded-full p-0.5 text-muted hover:bg-border hover:text-fg", focusRing)}
                onClick={() => changeCaptions((next) => { next.translateTo = next.translateTo.filter((other) => other !== code); })}>
                <X size={12} aria-hidden />
              </button>
            </span>
          ))}
        </div>
      )}
    </Card>
  );
}
