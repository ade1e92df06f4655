// The zoom tab: the selected zoom region (how it magnifies, how much, and where), and the
// defaults for new regions with the two ways to add them.

import { Plus, Sparkles, Trash2 } from "lucide-react";

import { Button } from "../../components/Button";
import type { ZoomRegion } from "../../ipc";
import { editorStore } from "../store";
import { SegmentedChoice, SliderRow } from "./controls";
import { edit } from "./edits";
import { factor, percent } from "./formats";
import { texts } from "./texts";

const store = () => editorStore.getState();

/** Changes the region at `index`, if the document still has it. */
function editRegion(index: number, change: (region: ZoomRegion) => void) {
  edit((project) => {
    const region = project.zoom.regions[index];
    if (region) change(region);
  });
}

function SelectedZoom({ index, region, hasCursor }: { index: number; region: ZoomRegion; hasCursor: boolean }) {
  const focus = region.focus?.type === "point" ? "point" : "cursor";
  const point = region.focus?.type === "point" ? region.focus : null;
  return (
    <div data-selected-zoom className="rounded-lg border border-border p-2.5">
      <div className="mb-2 flex items-center justify-between">
        <h3 className="text-xs font-semibold">{texts.selectedZoom}</h3>
        <Button variant="ghost" size="sm" aria-label={texts.deleteZoom} title={texts.deleteZoom} onClick={() => store().deleteSelection()}>
          <Trash2 size={13} aria-hidden />
        </Button>
      </div>
      <SegmentedChoice<"frame" | "loupe"> field="zoom.regions.loupe" value={region.loupe ? "loupe" : "frame"}
        options={[{ value: "frame", label: texts.zoomIn }, { value: "loupe", label: texts.loupe }]}
        onChange={(kind) => editRegion(index, (next) => { next.loupe = kind === "loupe"; })} />
      <SliderRow label={texts.zoom} field="zoom.regions.scale" min={1.1} max={4} step={0.1} format={factor} value={region.scale ?? 2}
        onChange={(scale) => editRegion(index, (next) => { next.scale = scale; })} />
      <SegmentedChoice<"cursor" | "point"> field="zoom.regions.focus" value={focus}
        options={[{ value: "cursor", label: texts.followCursor, disabled: !hasCursor }, { value: "point", label: texts.fixedPoint }]}
        onChange={(chosen) => {
          // A press on the focus already chosen keeps the point where it is.
          if (chosen === focus) return;
          editRegion(index, (next) => { next.focus = chosen === "cursor" ? { type: "cursor" } : { type: "point", x: 0.5, y: 0.5 }; });
        }} />
      {point && (
        <>
          <SliderRow label={texts.horizontal} field="zoom.regions.focus.x" min={0} max={1} step={0.01} format={percent} value={point.x ?? 0.5}
            onChange={(x) => editRegion(index, (next) => { if (next.focus.type === "point") next.focus.x = x; })} />
          <SliderRow label={texts.vertical} field="zoom.regions.focus.y" min={0} max={1} step={0.01} format={percent} value={point.y ?? 0.5}
            onChange={(y) => editRegion(index, (next) => { if (next.focus.type === "point") next.focus.y = y; })} />
        </>
      )}
    </div>
  );
}

export function ZoomTab() {
  const selection = editorStore((state) => state.selection);
  const regions = editorStore((state) => state.project?.zoom.regions ?? null);
  const defaultScale = editorStore((state) => state.project?.zoom.defaultScale);
  const hasCursor = editorStore((state) => state.hasCursor);
  if (regions === null) return null;
  const index = selection?.kind === "zoom" ? selection.index : -1;
  const region = index >= 0 ? regions[index] : undefined;
  return (
    <div data-zoom-tab className="space-y-2">
      {region ? <SelectedZoom index={index} region={region} hasCursor={hasCursor} />
        : <p className="text-xs text-muted">{texts.selectAZoom}</p>}
      <SliderRow label={texts.defaultZoom} field="zoom.defaultScale" min={1.2} max={4} step={0.1} format={factor} value={defaultScale ?? 2}
        onChange={(scale) => edit((project) => { project.zoom.defaultScale = scale; })} />
      <Button size="sm" className="w-full" onClick={() => store().addZoomAtPlayhead()}>
        <Plus size={13} aria-hidden />{texts.addZoomAtPlayhead}
      </Button>
      <Button size="sm" className="w-full" disabled={!hasCursor} onClick={() => void store().regenerateZoom()}>
        <Sparkles size={13} aria-hidden />{texts.autoZoomFromClicks}
      </Button>
      {!hasCursor && <p className="text-xs text-muted">{texts.autoZoomNeedsCursor}</p>}
    </div>
  );
}
