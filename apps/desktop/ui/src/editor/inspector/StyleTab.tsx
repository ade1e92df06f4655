// The first tab: the output's shape (with the reel guides of a vertical video), the background,
// the crop, the captions' look, the frame around the recording and the saved looks.

import { ToggleSwitch } from "../../components/ToggleSwitch";
import type { AspectRatio, CaptionLook, KeysPosition, Style } from "../../ipc";
import { editorStore, editorUiStore, type ReelGuide } from "../store";
import { BackgroundPicker } from "./BackgroundPicker";
import { SectionHeading, SegmentedChoice, SettingRow, SliderRow } from "./controls";
import { cropOf } from "./crop";
import { CropEditor } from "./CropEditor";
import { editLook, editStyle, useLook } from "./edits";
import { degrees, factor, insetPercent, percent, thousandths } from "./formats";
import { PresetList } from "./PresetList";
import { texts } from "./texts";

// A colour field hands on "#rrggbb"; anything else it might answer is not written.
const hexColour = /^#[0-9a-f]{6}$/i;

function ShapeSection({ look }: { look: Style }) {
  const guide = editorUiStore((state) => state.reelGuide);
  return (
    <>
      <SectionHeading>{texts.shape}</SectionHeading>
      <SegmentedChoice<AspectRatio> label={texts.shape} field="style.aspect" value={look.aspect}
        options={texts.shapes.map((shape) => ({ value: shape.value as AspectRatio, label: shape.label, title: shape.title }))}
        onChange={(aspect) => editStyle((style) => { style.aspect = aspect; })} />
      {look.aspect === "vertical" && (
        <div className="mt-1.5">
          <SegmentedChoice<ReelGuide> value={guide}
            options={texts.guides.map((each) => ({ value: each.value as ReelGuide, label: each.label }))}
            onChange={(chosen) => editorUiStore.getState().setReelGuide(chosen)} />
        </div>
      )}
    </>
  );
}

function CaptionSection({ look }: { look: Style }) {
  const previewCaptions = editorUiStore((state) => state.previewCaptions);
  const captions = look.captions;
  return (
    <>
      <SectionHeading>{texts.captions}</SectionHeading>
      <SegmentedChoice<CaptionLook> field="style.captions.look" value={captions.look}
        options={[{ value: "pill", label: texts.captionBox }, { value: "shadow", label: texts.captionBold }]}
        onChange={(chosen) => editLook("captions", (next) => { next.look = chosen; })} />
      <SliderRow label={texts.size} field="style.captions.size" min={0.6} max={2} step={0.05} format={factor} value={captions.size}
        onChange={(size) => editLook("captions", (next) => { next.size = size; })} />
      <SegmentedChoice<KeysPosition> field="style.captions.position" value={captions.position}
        options={[{ value: "bottom", label: texts.bottom }, { value: "top", label: texts.top }]}
        onChange={(position) => editLook("captions", (next) => { next.position = position; })} />
      <SettingRow label={texts.highlightEachWord} field="style.captions.highlightWords">
        <ToggleSwitch label={texts.highlightEachWord} checked={captions.highlightWords}
          onChange={(on) => editLook("captions", (next) => { next.highlightWords = on; })} />
      </SettingRow>
      <SettingRow label={texts.showInPreview}>
        <ToggleSwitch label={texts.showCaptionsInPreview} checked={previewCaptions}
          onChange={(on) => editorUiStore.getState().setPreviewCaptions(on)} />
      </SettingRow>
      <p className="mt-1 text-xs text-muted">{texts.captionsNote}</p>
    </>
  );
}

function FrameSection({ look }: { look: Style }) {
  return (
    <>
      <SectionHeading>{texts.frame}</SectionHeading>
      <SliderRow label={texts.padding} field="style.padding" min={0} max={0.25} step={0.005} format={percent} value={look.padding}
        onChange={(padding) => editStyle((style) => { style.padding = padding; })} />
      <SliderRow label={texts.roundedCorners} field="style.cornerRadius" min={0} max={0.05} step={0.001} format={thousandths}
        value={look.cornerRadius} onChange={(radius) => editStyle((style) => { style.cornerRadius = radius; })} />
      <SettingRow label={texts.phoneFrame} field="style.deviceFrame">
        <ToggleSwitch label={texts.phoneFrame} checked={look.deviceFrame} onChange={(on) => editStyle((style) => { style.deviceFrame = on; })} />
      </SettingRow>
      <SliderRow label={texts.inset} field="style.inset" min={0} max={0.1} step={0.005} format={insetPercent} value={look.inset}
        onChange={(inset) => editStyle((style) => { style.inset = inset; })} />
      {look.inset > 0 && (
        <SettingRow label={texts.insetColour} field="style.insetColor">
          <input type="color" aria-label={texts.insetColour} value={hexColour.test(look.insetColor) ? look.insetColor.toLowerCase() : "#ffffff"}
            onChange={(event) => {
              const colour = event.currentTarget.value.toLowerCase();
              if (hexColour.test(colour)) editStyle((style) => { style.insetColor = colour; });
            }}
            className="h-6 w-10 cursor-pointer rounded border border-border bg-transparent p-0" />
        </SettingRow>
      )}
      <SliderRow label={texts.shadow} field="style.shadow" min={0} max={1} step={0.05} format={percent} value={look.shadow}
        onChange={(shadow) => editStyle((style) => { style.shadow = shadow; })} />
      {look.shadow > 0 && (
        <>
          <SliderRow label={texts.shadowAngle} field="style.shadowAngle" min={0} max={359} step={1} format={degrees} value={look.shadowAngle}
            onChange={(angle) => editStyle((style) => { style.shadowAngle = angle; })} />
          <SliderRow label={texts.shadowDistance} field="style.shadowDistance" min={0} max={1} step={0.05} format={percent}
            value={look.shadowDistance} onChange={(distance) => editStyle((style) => { style.shadowDistance = distance; })} />
          <SliderRow label={texts.shadowSoftness} field="style.shadowSoftness" min={0} max={1} step={0.05} format={percent}
            value={look.shadowSoftness} onChange={(softness) => editStyle((style) => { style.shadowSoftness = softness; })} />
        </>
      )}
    </>
  );
}

export function StyleTab() {
  const look = useLook();
  const recording = editorStore((state) => state.recording);
  if (!look) return null;
  return (
    <div data-style-tab>
      <ShapeSection look={look} />
      <BackgroundPicker background={look.background} />
      {recording && (
        <>
          <SectionHeading>{texts.crop}</SectionHeading>
          <CropEditor bundlePath={recording.bundlePath} rect={cropOf(look.crop)}
            onChange={(crop) => editStyle((style) => { style.crop = crop; })} />
        </>
      )}
      <CaptionSection look={look} />
      <FrameSection look={look} />
      <PresetList />
    </div>
  );
}
