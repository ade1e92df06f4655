// Which of the bundle's camera videos the preview plays: the background-removed one when the
// look asks for it and it has been made, else the camera as recorded.

import type { CameraStyle } from "../../ipc";

export type CameraVideoFile = "webcam.mov" | "webcam-cutout.mov";

export function cameraVideoFile(camera: Partial<CameraStyle> | null | undefined, hasCameraCutout: boolean): CameraVideoFile {
  return camera?.removeBackground === true && hasCameraCutout ? "webcam-cutout.mov" : "webcam.mov";
}
