// The crop rectangle over the recording's thumbnail: dragged by its inside to move it, by a
// corner to resize it. The pointer is held by the picture from the press to the release, so a
// drag goes on outside the panel; each move reports the rectangle made from the one at the press.

import { useRef, type PointerEvent as ReactPointerEvent } from "react";

import { Button } from "../../components/Button";
import { bundleFileUrl, type Crop } from "../../ipc";
import { draggedCrop, isWholeCrop, type CropGrip } from "./crop";
import { wholeCrop } from "./lookDefaults";
import { texts } from "./texts";

const corners = ["topLeft", "topRight", "bottomLeft", "bottomRight"] as const;
const cornerNames = { topLeft: "top left", topRight: "top right", bottomLeft: "bottom left", bottomRight: "bottom right" };

export interface CropEditorProps {
  bundlePath: string;
  rect: Crop;
  onChange(rect: Crop): void;
  showReset?: boolean;
}

interface Press {
  grip: CropGrip;
  pointerId: number;
  x: number;
  y: number;
  width: number;
  height: number;
  start: Crop;
}

export function CropEditor({ bundlePath, rect, onChange, showReset = true }: CropEditorProps) {
  const press = useRef<Press | null>(null);

  const begin = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const target = event.target instanceof Element ? event.target.closest<HTMLElement>("[data-crop-grip]") : null;
    if (!target) return;
    const box = event.currentTarget.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture(event.pointerId);
    press.current = {
      grip: target.dataset.cropGrip as CropGrip, pointerId: event.pointerId, x: event.clientX, y: event.clientY,
      width: box.width, height: box.height, start: rect,
    };
  };

  const move = (event: ReactPointerEvent<HTMLDivElement>) => {
    const held = press.current;
    if (!held || held.pointerId !== event.pointerId) return;
    onChange(draggedCrop(held.start, held.grip, (event.clientX - held.x) / held.width, (event.clientY - held.y) / held.height));
  };

  const end = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (press.current?.pointerId !== event.pointerId) return;
    press.current = null;
    if (event.currentTarget.hasPointerCapture(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
  };

  const percent = (value: number) => `${value * 100}%`;
  const placed = { left: percent(rect.x), top: percent(rect.y), width: percent(rect.w), height: percent(rect.h) };
  // The darkening outside the rectangle is clipped to the picture; the handles, over it, are not,
  // so a corner's handle shows whole at the picture's corner.
  return (
    <div className="space-y-2">
      <div className="relative p-1.5">
        <div className="relative overflow-hidden rounded-md bg-black">
          <img src={bundleFileUrl(bundlePath, "thumbnail.jpg")} alt="" draggable={false} className="block w-full opacity-60" />
          <div style={placed} className="crop-shade pointer-events-none absolute" />
        </div>
        <div data-crop-editor aria-label={texts.cropPicture} onPointerDown={begin} onPointerMove={move} onPointerUp={end}
          onPointerCancel={end} className="absolute inset-1.5 touch-none select-none">
          <div data-crop-grip="move" data-crop-rect style={placed} className="absolute cursor-move border-2 border-accent">
            {corners.map((corner) => (
              <span key={corner} data-crop-grip={corner} title={texts.cropHandle(cornerNames[corner])}
                className={[
                  "absolute h-3 w-3 -translate-x-1/2 -translate-y-1/2 rounded-sm border border-black/40 bg-white",
                  corner.startsWith("top") ? "-top-0.5" : "top-[calc(100%+2px)]",
                  corner.endsWith("Left") ? "-left-0.5" : "left-[calc(100%+2px)]",
                  corner === "topLeft" || corner === "bottomRight" ? "cursor-nwse-resize" : "cursor-nesw-resize",
                ].join(" ")} />
            ))}
          </div>
        </div>
      </div>
      {showReset && (
        <Button size="sm" className="w-full" disabled={isWholeCrop(rect)} onClick={() => onChange({ ...wholeCrop })}>
          {texts.showWholeRecording}
        </Button>
      )}
    </div>
  );
}
