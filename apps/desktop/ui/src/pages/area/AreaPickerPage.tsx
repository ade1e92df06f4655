import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from "react";

import type { AuxiliaryPageProps } from "../../frame/auxiliaryPages";
import { useTransparentBackground } from "../../frame/transparent";
import { commands } from "../../ipc";
import { strings } from "../../strings";
import { boxBetween, sizeLabelAt, sizeText, toolbarAt, toolbarOffered, type Box, type Point, type Size } from "./areaGeometry";

// The measured size of an element that may come and go; zero while it is not there.
function useMeasured<T extends HTMLElement>(): [React.RefObject<T | null>, Size] {
  const ref = useRef<T | null>(null);
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  useLayoutEffect(() => {
    // Unrounded, so the toolbar's right edge meets the box's exactly.
    const measured = ref.current?.getBoundingClientRect();
    const width = measured?.width ?? 0;
    const height = measured?.height ?? 0;
    if (width !== size.width || height !== size.height) setSize({ width, height });
  });
  return [ref, size];
}

const viewSize = (): Size => ({ width: window.innerWidth, height: window.innerHeight });

// A transparent window over one display: the user drags out the area to record.
export function AreaPickerPage({ params }: AuxiliaryPageProps) {
  useTransparentBackground();
  // A missing or broken display id still lets the user drag; the back end refuses the submission.
  const displayId = Number(params.get("display") ?? Number.NaN);
  const [box, setBox] = useState<Box | null>(null);
  const [start, setStart] = useState<Point | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [labelRef, labelSize] = useMeasured<HTMLDivElement>();
  const [toolbarRef, toolbarSize] = useMeasured<HTMLDivElement>();

  const submit = useCallback(async () => {
    if (box === null) return;
    const answer = await commands.submitAreaSelection({ displayId, x: box.x, y: box.y, width: box.width, height: box.height });
    if (answer.status === "error") setMessage(answer.error.message);
  }, [box, displayId]);
  const cancel = () => void commands.cancelAreaSelection().catch(() => {});

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") cancel();
      else if (event.key === "Enter") void submit();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [submit]);

  const pointAt = (event: PointerEvent) => ({ x: event.clientX, y: event.clientY });
  const down = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    const point = pointAt(event);
    event.currentTarget.setPointerCapture(event.pointerId);
    setStart(point);
    setBox({ ...point, width: 0, height: 0 });
    setMessage(null);
  };
  const move = (event: PointerEvent<HTMLDivElement>) => {
    if (start !== null) setBox(boxBetween(start, pointAt(event)));
  };
  const up = (event: PointerEvent<HTMLDivElement>) => {
    if (start === null) return;
    setBox(boxBetween(start, pointAt(event)));
    setStart(null);
    if (event.currentTarget.hasPointerCapture(event.pointerId)) event.currentTarget.releasePointerCapture(event.pointerId);
  };

  const view = viewSize();
  const label = box && sizeLabelAt(box, labelSize, view);
  const toolbar = box && toolbarOffered(box, start !== null) ? toolbarAt(box, toolbarSize, view) : null;
  return (
    <div
      data-page="area-picker"
      onPointerDown={down}
      onPointerMove={move}
      onPointerUp={up}
      className={`relative h-full w-full cursor-crosshair select-none overflow-hidden ${box === null ? "bg-black/35" : ""}`}
    >
      {box === null && (
        <div className="absolute inset-0 flex items-center justify-center">
          <p className="rounded-lg bg-black/75 px-3 py-2 text-[14px] text-white">{strings.areaHint}</p>
        </div>
      )}
      {box !== null && (
        <>
          <div
            data-area-box
            className="pointer-events-none absolute box-border border-2 border-white/90"
            style={{ left: box.x, top: box.y, width: box.width, height: box.height, boxShadow: "0 0 0 9999px rgba(0, 0, 0, 0.45)" }}
          />
          <div
            ref={labelRef}
            data-area-size
            className="pointer-events-none absolute rounded bg-black/75 px-1.5 py-0.5 font-mono text-[11px] tabular-nums text-white"
            style={{ left: label!.x, top: label!.y }}
          >
            {sizeText(box)}
          </div>
        </>
      )}
      {toolbar !== null && (
        <div
          ref={toolbarRef}
          data-area-toolbar
          onPointerDown={(event) => event.stopPropagation()}
          className="absolute flex gap-2"
          style={{ left: toolbar.x, top: toolbar.y }}
        >
          <button type="button" onClick={cancel}
            className="h-8 rounded-lg bg-black/75 px-3 text-[13px] text-white hover:bg-black/90">{strings.cancel}</button>
          <button type="button" onClick={() => void submit()}
            className="h-8 rounded-lg bg-accent px-3 text-[13px] font-medium text-accent-fg">{strings.useThisArea}</button>
        </div>
      )}
      {message !== null && (
        <p role="alert" data-area-message
          className="pointer-events-none absolute bottom-8 left-1/2 -translate-x-1/2 rounded-lg bg-black/80 px-3 py-2 text-[14px] text-red-300">
          {message}
        </p>
      )}
    </div>
  );
}
