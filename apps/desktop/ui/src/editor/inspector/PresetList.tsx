// The Style tab's saved looks: a name and "Save", the list (a click applies one), and the look
// for new recordings. Shown once the settings are loaded.

import { Bookmark, Trash2 } from "lucide-react";
import { useState } from "react";

import { Button } from "../../components/Button";
import { focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import { settingsStore } from "../../stores";
import { SectionHeading } from "./controls";
import { applyPreset, removePreset, savePreset, makeDefaultLook } from "./presets";
import { texts } from "./texts";

export function PresetList() {
  const presets = settingsStore((state) => state.settings?.stylePresets ?? null);
  const [name, setName] = useState("");
  if (presets === null) return null;
  const save = () => {
    void savePreset(name);
    setName("");
  };
  return (
    <>
      <SectionHeading>{texts.presets}</SectionHeading>
      <form className="flex gap-1.5" onSubmit={(event) => { event.preventDefault(); save(); }}>
        <input type="text" value={name} placeholder={texts.presetName} aria-label={texts.presetName} onChange={(event) => setName(event.target.value)}
          className={classes("h-7 min-w-0 flex-1 rounded-md border border-border bg-surface px-2 text-xs", focusRing)} />
        <Button type="submit" size="sm"><Bookmark size={13} aria-hidden />{texts.save}</Button>
      </form>
      {presets.length > 0 && (
        <ul data-presets className="mt-2 space-y-1">
          {presets.map((preset, index) => (
            <li key={index} className="flex items-center gap-1">
              <button type="button" data-preset={index} onClick={() => applyPreset(preset)}
                className={classes("h-7 min-w-0 flex-1 truncate rounded-md px-2 text-left text-xs hover:bg-surface-2", focusRing)}>
                {preset.name}
              </button>
              <Button variant="ghost" size="sm" title={texts.remove} aria-label={texts.remove} onClick={() => void removePreset(index)}>
                <Trash2 size={13} aria-hidden />
              </Button>
            </li>
          ))}
        </ul>
      )}
      <Button variant="ghost" size="sm" className="mt-1 w-full" onClick={() => void makeDefaultLook()}>
        {texts.useForNewRecordings}
      </Button>
    </>
  );
}
