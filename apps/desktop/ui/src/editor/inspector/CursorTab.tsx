// The cursor tab: the redrawn cursor of a recording whose pointer was recorded apart from the
// picture, and the on-screen keys of one whose shortcuts were recorded; a note for what is missing.

import { Keyboard, MousePointer2 } from "lucide-react";

import { ToggleSwitch } from "../../components/ToggleSwitch";
import type { CursorLook, CursorStyle, KeysPosition, KeysStyle } from "../../ipc";
import { editorStore } from "../store";
import { EmptyNote, SectionHeading, SegmentedChoice, SettingRow, SliderRow } from "./controls";
import { editLook, useLook } from "./edits";
import { factor, percent } from "./formats";
import { texts } from "./texts";

type CursorSwitch = "motionBlur" | "hideWhenIdle" | "clickEffect" | "clickSound" | "loopPosition";
const cursorSwitches: [CursorSwitch, string][] = [
  ["motionBlur", texts.motionBlur],
  ["hideWhenIdle", texts.hideWhenIdle],
  ["clickEffect", texts.clickEffect],
  ["clickSound", texts.clickSounds],
  ["loopPosition", texts.loopBackToStart],
];

function CursorControls({ cursor }: { cursor: CursorStyle }) {
  const hidden = !cursor.visible;
  return (
    <>
      <SettingRow label={texts.showCursor} field="style.cursor.visible">
        <ToggleSwitch label={texts.showCursor} checked={cursor.visible} onChange={(on) => editLook("cursor", (next) => { next.visible = on; })} />
      </SettingRow>
      <SegmentedChoice<CursorLook> field="style.cursor.look" value={cursor.look}
        options={[{ value: "macos", label: texts.cursorSystem }, { value: "dot", label: texts.cursorDot }, { value: "outline", label: texts.cursorRing }]}
        onChange={(look) => editLook("cursor", (next) => { next.look = look; })} />
      <SliderRow label={texts.size} field="style.cursor.size" min={0.5} max={4} step={0.1} format={factor} value={cursor.size} disabled={hidden}
        onChange={(size) => editLook("cursor", (next) => { next.size = size; })} />
      <SliderRow label={texts.smoothing} field="style.cursor.smoothing" min={0} max={1} step={0.05} format={percent} value={cursor.smoothing}
        disabled={hidden} onChange={(smoothing) => editLook("cursor", (next) => { next.smoothing = smoothing; })} />
      {cursorSwitches.map(([key, label]) => (
        <SettingRow key={key} label={label} field={`style.cursor.${key}`}>
          <ToggleSwitch label={label} checked={cursor[key]} onChange={(on) => editLook("cursor", (next) => { next[key] = on; })} />
        </SettingRow>
      ))}
    </>
  );
}

function KeysControls({ keys }: { keys: KeysStyle }) {
  return (
    <>
      <SettingRow label={texts.showShortcuts} field="style.keys.visible">
        <ToggleSwitch label={texts.showShortcuts} checked={keys.visible} onChange={(on) => editLook("keys", (next) => { next.visible = on; })} />
      </SettingRow>
      <SliderRow label={texts.size} field="style.keys.size" min={0.5} max={2.5} step={0.1} format={factor} value={keys.size}
        disabled={!keys.visible} onChange={(size) => editLook("keys", (next) => { next.size = size; })} />
      <SegmentedChoice<KeysPosition> field="style.keys.position" value={keys.position}
        options={[{ value: "bottom", label: texts.bottom }, { value: "top", label: texts.top }]}
        onChange={(position) => editLook("keys", (next) => { next.position = position; })} />
    </>
  );
}

export function CursorTab() {
  const look = useLook();
  const hasCursor = editorStore((state) => state.hasCursor);
  const hasKeys = editorStore((state) => state.hasKeys);
  if (!look) return null;
  return (
    <div data-cursor-tab>
      {hasCursor ? <CursorControls cursor={look.cursor} /> : (
        <EmptyNote icon={MousePointer2}>
          {texts.bakedCursorBefore}<strong>{texts.bakedCursorBold}</strong>{texts.bakedCursorAfter}
        </EmptyNote>
      )}
      <SectionHeading>{texts.keyboardShortcuts}</SectionHeading>
      {hasKeys ? <KeysControls keys={look.keys} /> : (
        <EmptyNote icon={Keyboard}>
          {texts.noKeysBefore}<strong>{texts.noKeysBold1}</strong>{texts.noKeysBetween}<strong>{texts.noKeysBold2}</strong>{texts.noKeysAfter}
        </EmptyNote>
      )}
    </div>
  );
}
