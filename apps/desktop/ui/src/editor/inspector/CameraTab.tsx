// The camera tab: the camera's look, place and grading, and the background removal that first
// makes the cut-out video of a recording that has none.

import { Camera } from "lucide-react";

import { ToggleSwitch } from "../../components/ToggleSwitch";
import type { CameraLayout, CameraShape, CameraStyle, Corner } from "../../ipc";
import { editorStore } from "../store";
import { cameraCutoutStore } from "./cameraCutout";
import { EmptyNote, SectionHeading, SegmentedChoice, SettingRow, SliderRow } from "./controls";
import { editLook, useLook } from "./edits";
import { percent, signed } from "./formats";
import { texts } from "./texts";

type Grade = "brightness" | "contrast" | "saturation" | "warmth";
const grades: [Grade, string][] = [
  ["brightness", texts.brightness],
  ["contrast", texts.contrast],
  ["saturation", texts.saturation],
  ["warmth", texts.warmth],
];

type CameraSwitch = "mirror" | "shrinkOnZoom" | "hideWhenSilent" | "avoidCursor";
const lastSwitches: [CameraSwitch, string][] = [
  ["mirror", texts.mirror],
  ["shrinkOnZoom", texts.shrinkWhileZoomed],
  ["hideWhenSilent", texts.hideDuringSilences],
  ["avoidCursor", texts.moveAwayFromCursor],
];

const corners: { value: Corner; glyph: string }[] = [
  { value: "topLeft", glyph: "↖" },
  { value: "topRight", glyph: "↗" },
  { value: "bottomLeft", glyph: "↙" },
  { value: "bottomRight", glyph: "↘" },
];

const setCamera = (change: (camera: CameraStyle) => void) => editLook("camera", change);

function RemoveBackground({ on }: { on: boolean }) {
  const id = editorStore((state) => state.id);
  const run = cameraCutoutStore((state) => state.run);
  const ours = run !== null && run.id === id;
  return (
    <SettingRow label={texts.removeBackground} field="style.camera.removeBackground">
      {ours ? <span data-cutout-progress className="text-xs text-muted">{texts.working(Math.round(run.progress * 100))}</span> : (
        <ToggleSwitch label={texts.removeBackground} checked={on} disabled={run !== null}
          onChange={(next) => {
            if (!next) return void setCamera((camera) => { camera.removeBackground = false; });
            if (id !== null) void cameraCutoutStore.getState().removeBackground(id);
          }} />
      )}
    </SettingRow>
  );
}

function CameraControls({ camera }: { camera: CameraStyle }) {
  return (
    <>
      <SettingRow label={texts.showCamera} field="style.camera.visible">
        <ToggleSwitch label={texts.showCamera} checked={camera.visible} onChange={(on) => setCamera((next) => { next.visible = on; })} />
      </SettingRow>
      <SectionHeading>{texts.shape}</SectionHeading>
      <SegmentedChoice<CameraShape> label={texts.shape} field="style.camera.shape" value={camera.shape}
        options={[{ value: "circle", label: texts.circle }, { value: "rounded", label: texts.rounded }, { value: "square", label: texts.square }]}
        onChange={(shape) => setCamera((next) => { next.shape = shape; })} />
      <SliderRow label={texts.size} field="style.camera.size" min={0.08} max={0.5} step={0.01} format={percent} value={camera.size}
        onChange={(size) => setCamera((next) => { next.size = size; })} />
      <SectionHeading>{texts.position}</SectionHeading>
      <SegmentedChoice<Corner> label={texts.position} field="style.camera.position" value={camera.position} columns={2}
        options={corners.map((corner) => ({ value: corner.value, label: corner.glyph, title: texts.corners[corner.value] }))}
        onChange={(position) => setCamera((next) => { next.position = position; })} />
      <div className="mt-1.5">
        <SegmentedChoice<CameraLayout> label={texts.layout} field="style.camera.layout" value={camera.layout}
          options={[{ value: "overlay", label: texts.bubble }, { value: "split", label: texts.sideBySide },
            { value: "camera", label: texts.cameraOnly }, { value: "screen", label: texts.screenOnly }]}
          onChange={(layout) => setCamera((next) => { next.layout = layout; })} />
      </div>
      <RemoveBackground on={camera.removeBackground} />
      <SettingRow label={texts.followMyFace} field="style.camera.followFace">
        <ToggleSwitch label={texts.followMyFace} checked={camera.followFace} onChange={(on) => setCamera((next) => { next.followFace = on; })} />
      </SettingRow>
      {grades.map(([key, label]) => (
        <SliderRow key={key} label={label} field={`style.camera.${key}`} min={-1} max={1} step={0.05} format={signed} value={camera[key]}
          onChange={(value) => setCamera((next) => { next[key] = value; })} />
      ))}
      <SliderRow label={texts.sharpen} field="style.camera.sharpen" min={0} max={1} step={0.05} format={percent} value={camera.sharpen}
        onChange={(sharpen) => setCamera((next) => { next.sharpen = sharpen; })} />
      {lastSwitches.map(([key, label]) => (
        <SettingRow key={key} label={label} field={`style.camera.${key}`}>
          <ToggleSwitch label={label} checked={camera[key]} onChange={(on) => setCamera((next) => { next[key] = on; })} />
        </SettingRow>
      ))}
    </>
  );
}

export function CameraTab() {
  const look = useLook();
  const hasWebcam = editorStore((state) => state.hasWebcam);
  if (!look) return null;
  return (
    <div data-camera-tab>
      {hasWebcam ? <CameraControls camera={look.camera} /> : <EmptyNote icon={Camera}>{texts.noCamera}</EmptyNote>}
    </div>
  );
}
