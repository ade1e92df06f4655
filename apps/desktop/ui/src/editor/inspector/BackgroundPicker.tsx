// The background part of the Style tab: the preset swatches, the system's wallpapers (asked for
// once each time the tab shows) and "Choose picture…", and the blur of a picture background. A
// picture is prepared by the back end first; its copy's path becomes the background of the
// document it was chosen for.

import { ImageIcon } from "lucide-react";
import { useEffect, useState } from "react";

import { Button, focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import { assetUrl, commands, type Background, type Wallpaper } from "../../ipc";
import { showError } from "../../stores";
import { editorStore } from "../store";
import { SectionHeading, SliderRow } from "./controls";
import { backgroundPresets, isPresetBackground, swatchLook } from "./backgrounds";
import { editStyle } from "./edits";
import { percent } from "./formats";
import { texts } from "./texts";

async function wallpapers(): Promise<Wallpaper[]> {
  try {
    const result = await commands.listWallpapers();
    return result.status === "ok" ? result.data : [];
  } catch {
    return [];
  }
}

/** Prepares `source` (or the picture the user picks when null) as the background of the open document. */
export async function preparePicture(source: string | null): Promise<void> {
  const id = editorStore.getState().id;
  let result;
  try {
    result = await commands.prepareBackground(source);
  } catch (rejected) {
    return showError(rejected instanceof Error ? rejected.message : String(rejected));
  }
  if (result.status === "error") return showError(result.error.message);
  const path = result.data;
  // Cancelled, or chosen for a document no longer open: nothing changes.
  if (path === null || editorStore.getState().id !== id) return;
  editStyle((style) => { style.background = { type: "image", path, blur: 0 }; });
}

export function BackgroundPicker({ background }: { background: Background }) {
  const [offered, setOffered] = useState<Wallpaper[]>([]);
  const [preparing, setPreparing] = useState(false);

  useEffect(() => {
    let shown = true;
    void wallpapers().then((list) => shown && setOffered(list));
    return () => { shown = false; };
  }, []);

  const prepare = async (source: string | null) => {
    setPreparing(true);
    try {
      await preparePicture(source);
    } finally {
      setPreparing(false);
    }
  };

  return (
    <>
      <SectionHeading>{texts.background}</SectionHeading>
      <div data-field="style.background" className="grid grid-cols-6 gap-1.5">
        {backgroundPresets.map((preset) => {
          const chosen = isPresetBackground(preset.background, background);
          return (
            <button key={preset.name} type="button" title={preset.name} aria-label={preset.name} aria-pressed={chosen}
              data-swatch={preset.name} style={swatchLook(preset.background)}
              onClick={() => editStyle((style) => { style.background = structuredClone(preset.background); })}
              className={classes("aspect-square rounded-md border border-border", chosen && "ring-2 ring-accent ring-offset-2 ring-offset-panel",
                focusRing)} />
          );
        })}
      </div>
      {offered.length > 0 && (
        <div data-wallpapers className="mt-2 grid grid-cols-4 gap-1.5">
          {offered.map((wallpaper) => (
            <button key={wallpaper.source} type="button" title={wallpaper.name} aria-label={wallpaper.name} disabled={preparing}
              data-wallpaper={wallpaper.name} onClick={() => void prepare(wallpaper.source)}
              className={classes("aspect-video overflow-hidden rounded-md border border-border bg-surface-2 disabled:opacity-45", focusRing)}>
              <img src={assetUrl(wallpaper.thumbnail)} alt="" draggable={false} className="h-full w-full object-cover" />
            </button>
          ))}
        </div>
      )}
      <Button size="sm" className="mt-2 w-full" disabled={preparing} onClick={() => void prepare(null)}>
        <ImageIcon size={14} aria-hidden />{preparing ? texts.preparingPicture : texts.choosePicture}
      </Button>
      {background.type === "image" && (
        <SliderRow label={texts.backgroundBlur} field="style.background.blur" min={0} max={1} step={0.05} format={percent}
          value={background.blur ?? 0}
          onChange={(blur) => editStyle((style) => { if (style.background.type === "image") style.background.blur = blur; })} />
      )}
    </>
  );
}
