// The edit tab's list of blurred and highlighted areas: one row per mask, the open one with the
// crop editor on the recording's thumbnail for its rectangle and its two time buttons.

import { EyeOff, Focus, Trash2 } from "lucide-react";
import { useState } from "react";

import { Button, focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import type { Mask, MaskKind } from "../../ipc";
import { addMaskAtPlayhead } from "../menu/menuCommands";
import { editorStore, wholeMs } from "../store";
import { CropEditor } from "./CropEditor";
import { canEndAt, canStartAt, editMask, markMask, maskRect, maskRow, removeMask } from "./masks";
import { texts } from "./texts";

const noMasks: Mask[] = [];

function OpenMask({ index, mask, bundlePath }: { index: number; mask: Mask; bundlePath: string }) {
  const at = editorStore((state) => wholeMs(state.currentMs));
  return (
    <div data-mask-editor className="space-y-2 border-t border-border p-2">
      <CropEditor bundlePath={bundlePath} rect={maskRect(mask)} showReset={false}
        onChange={(rect) => editMask(index, (next) => { next.rect = rect; })} />
      <div className="grid grid-cols-2 gap-1.5">
        <Button size="sm" disabled={at === null || !canStartAt(mask, at)} onClick={() => markMask(index, "startMs")}>{texts.startHere}</Button>
        <Button size="sm" disabled={at === null || !canEndAt(mask, at)} onClick={() => markMask(index, "endMs")}>{texts.endHere}</Button>
      </div>
    </div>
  );
}

export function AreaList() {
  const masks = editorStore((state) => state.project?.masks ?? null) ?? noMasks;
  const bundlePath = editorStore((state) => state.recording?.bundlePath ?? null);
  const [open, setOpen] = useState<number | null>(null);

  const add = (kind: MaskKind) => {
    if (addMaskAtPlayhead(kind)) setOpen((editorStore.getState().project?.masks?.length ?? 1) - 1);
  };
  const remove = (index: number) => {
    if (removeMask(index)) setOpen(null);
  };

  return (
    <div data-area-list className="space-y-1.5">
      <div className="grid grid-cols-2 gap-1.5">
        <Button size="sm" onClick={() => add("blur")}><EyeOff size={13} aria-hidden />{texts.blurAnArea}</Button>
        <Button size="sm" onClick={() => add("highlight")}><Focus size={13} aria-hidden />{texts.highlight}</Button>
      </div>
      {masks.map((mask, index) => (
        <div key={index} data-mask={index} className="rounded-lg border border-border">
          <div className="flex items-center gap-1 p-1">
            <button type="button" aria-expanded={open === index} onClick={() => setOpen(open === index ? null : index)}
              className={classes("min-w-0 flex-1 truncate rounded-md px-1.5 py-1 text-left text-xs hover:bg-surface-2",
                open === index && "text-accent", focusRing)}>
              {maskRow(mask)}
            </button>
            <Button variant="ghost" size="sm" aria-label={texts.remove} title={texts.remove} onClick={() => remove(index)}>
              <Trash2 size={13} aria-hidden />
            </Button>
          </div>
          {open === index && bundlePath !== null && <OpenMask index={index} mask={mask} bundlePath={bundlePath} />}
        </div>
      ))}
    </div>
  );
}
