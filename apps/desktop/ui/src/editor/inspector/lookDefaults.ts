// The values the inspector takes for what a look leaves out: those the inspector's tables give
// as "value when missing", and the back end's own defaults for the rest. A look kept in an older
// settings file, or written by hand, is read through these, so every control shows a value and a
// preset applies whole.

import type { CameraStyle, CaptionStyle, Crop, CursorStyle, KeysStyle, Style } from "../../ipc";

export const wholeCrop: Crop = { x: 0, y: 0, w: 1, h: 1 };

export const cursorDefaults: CursorStyle = {
  visible: true, size: 1, smoothing: 0, hideWhenIdle: false, clickEffect: false, motionBlur: true, loopPosition: false,
  clickSound: false, look: "macos",
};

export const cameraDefaults: CameraStyle = {
  visible: true, shape: "circle", size: 0.22, position: "bottomRight", mirror: true, shrinkOnZoom: true, avoidCursor: true,
  layout: "overlay", hideWhenSilent: false, removeBackground: false, followFace: false, brightness: 0, contrast: 0,
  saturation: 0, warmth: 0, sharpen: 0,
};

export const keysDefaults: KeysStyle = { visible: true, size: 1, position: "bottom" };

export const captionDefaults: CaptionStyle = { look: "pill", size: 1, position: "bottom", highlightWords: false };

export const styleDefaults: Style = {
  aspect: "auto", background: { type: "none" }, padding: 0, cornerRadius: 0, shadow: 0, shadowAngle: 90,
  shadowDistance: 0.25, shadowSoftness: 0.2, inset: 0, insetColor: "#ffffff", deviceFrame: false, crop: wholeCrop,
  cursor: cursorDefaults, camera: cameraDefaults, keys: keysDefaults, captions: captionDefaults,
};

type Partial1<T> = { [K in keyof T]?: T[K] | null };
export type PartialStyle = Partial1<Omit<Style, "crop" | "cursor" | "camera" | "keys" | "captions">> & {
  crop?: Partial1<Crop> | null;
  cursor?: Partial1<CursorStyle> | null;
  camera?: Partial1<CameraStyle> | null;
  keys?: Partial1<KeysStyle> | null;
  captions?: Partial1<CaptionStyle> | null;
};

// Each member of `defaults` that `given` lacks (or holds as null, or as a value of another kind)
// is taken from `defaults`; members `defaults` does not know are kept as they are.
function filled<T extends object>(defaults: T, given: object | null | undefined): T {
  const out: Record<string, unknown> = { ...(given ?? {}) };
  for (const [key, fallback] of Object.entries(defaults)) {
    const value = out[key];
    if (value === undefined || value === null || typeof value !== typeof fallback) out[key] = fallback;
  }
  return out as T;
}

/** A whole look from a look that may leave members out; the result shares nothing with `style`. */
export function completeStyle(style: PartialStyle | null | undefined): Style {
  const copy = structuredClone(style ?? {}) as PartialStyle;
  const top = filled(styleDefaults, copy);
  return {
    ...top,
    background: typeof copy.background === "object" && copy.background !== null && typeof copy.background.type === "string"
      ? copy.background : { type: "none" },
    crop: filled(wholeCrop, copy.crop),
    cursor: filled(cursorDefaults, copy.cursor),
    camera: filled(cameraDefaults, copy.camera),
    keys: filled(keysDefaults, copy.keys),
    captions: filled(captionDefaults, copy.captions),
  };
}
