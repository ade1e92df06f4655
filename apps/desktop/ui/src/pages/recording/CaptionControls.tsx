import { Captions, Languages, Loader2 } from "lucide-react";
import { useEffect, useState } from "react";

import { Button } from "../../components/Button";
import { commands } from "../../ipc";
import { languageName, transcriptStore } from "../../stores";
import { Select } from "../recorder/Select";
import { translationOffers } from "./recording";
import { texts } from "./texts";

const off = "";

export interface CaptionControlsProps {
  language: string | null;
  onLanguage(language: string | null): void;
}

export function CaptionControls({ language, onLanguage }: CaptionControlsProps) {
  const transcript = transcriptStore((state) => state.transcript);
  const languages = transcriptStore((state) => state.languages);
  const translating = transcriptStore((state) => state.translating);
  const [available, setAvailable] = useState<string[]>([]);
  const [chosen, setChosen] = useState("");
  const shown = transcript !== null;

  // Asked once, when the controls first appear; a failure leaves the list empty.
  useEffect(() => {
    if (!shown) return;
    let current = true;
    void commands.translationLanguages().then((result) => {
      if (current && result.status === "ok") setAvailable(result.data);
    }, () => undefined);
    return () => { current = false; };
  }, [shown]);

  if (transcript === null) return null;
  const offers = translationOffers(available, transcript.locale, languages);
  const picked = offers.includes(chosen) ? chosen : "";

  return (
    <div data-caption-controls className="flex flex-wrap items-center gap-3">
      <Captions size={16} className="text-muted" aria-hidden />
      <Select
        label={texts.captions}
        value={language ?? off}
        options={[{ value: off, label: texts.captionsOff }, ...languages.map((code) => ({ value: code, label: languageName(code) }))]}
        onChange={(value) => onLanguage(value === off ? null : value)}
      />
      <Languages size={16} className="text-muted" aria-hidden />
      <Select
        label={texts.translateTo}
        value={picked}
        options={[{ value: "", label: texts.translateToPrompt }, ...offers.map((code) => ({ value: code, label: languageName(code) }))]}
        onChange={setChosen}
      />
      <Button size="sm" disabled={picked === "" || translating !== null}
        onClick={() => void transcriptStore.getState().translate(picked)}>
        {translating !== null ? (
          <>
            <Loader2 size={14} className="animate-spin" aria-hidden />
            {texts.translatingTo(languageName(translating))}
          </>
        ) : texts.translate}
      </Button>
    </div>
  );
}
