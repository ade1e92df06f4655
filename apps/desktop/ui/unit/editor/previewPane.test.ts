// Which camera movie the preview plays beside the screen video.

import { expect, test } from "vitest";

import { cameraFile } from "../../src/editor/preview/PreviewPane";

test.each([
  [false, true, true, null],
  [true, false, false, "webcam.mov"],
  [true, true, false, "webcam.mov"],
  [true, false, true, "webcam.mov"],
  [true, true, true, "webcam-cutout.mov"],
  [true, true, undefined, "webcam.mov"],
])("camera %s, cut-out %s, background removed %s: %s", (hasWebcam, hasCutout, removeBackground, file) => {
  expect(cameraFile(hasWebcam, hasCutout, removeBackground)).toBe(file);
});
