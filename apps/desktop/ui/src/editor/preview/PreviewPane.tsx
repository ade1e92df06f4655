// The editor's preview: the recording's screen video and its camera video, kept out of sight,
// and the styled frame the compositor draws from them over the area. The screen video plays and
// pauses with the store, moves the playhead while it plays and follows the playhead while paused;
// the camera video keeps to the screen video's time.

import { useEffect, useRef, useState } from "react";

import { bundleFileUrl, type RecordingMeta } from "../../ipc";
import { strings } from "../../strings";
import { editorStore, editorUiStore } from "../store";
import { cameraVideoFile, type CameraVideoFile } from "./cameraVideo";
import { PreviewCanvas } from "./PreviewCanvas";

const seekToleranceMs = 30;
const cameraDriftSeconds = 0.08;

// Out of sight but laid out: a video the engine thinks is not shown may stop decoding its frames.
const hidden = { position: "absolute", left: 0, top: 0, width: 1, height: 1, opacity: 0, pointerEvents: "none" } as const;

/** The camera movie the style asks for, if the recording has a camera. */
export function cameraFile(hasWebcam: boolean, hasCutout: boolean, removeBackground: boolean | undefined): CameraVideoFile | null {
  return hasWebcam ? cameraVideoFile({ removeBackground }, hasCutout) : null;
}

function moveTo(video: HTMLVideoElement | null, seconds: number) {
  if (video && Number.isFinite(seconds) && video.readyState >= 1) video.currentTime = seconds;
}

/** The preview of `recording`; another recording gets new videos and starts loading afresh. */
export function PreviewPane({ recording }: { recording: RecordingMeta }) {
  return <RecordingPreview key={recording.id} recording={recording} />;
}

function RecordingPreview({ recording }: { recording: RecordingMeta }) {
  const [screen, setScreen] = useState<HTMLVideoElement | null>(null);
  const [camera, setCamera] = useState<HTMLVideoElement | null>(null);
  const [loaded, setLoaded] = useState(false);
  const project = editorStore((state) => state.project);
  const plan = editorStore((state) => state.plan);
  const currentMs = editorStore((state) => state.currentMs);
  const playing = editorStore((state) => state.playing);
  const hasWebcam = editorStore((state) => state.hasWebcam);
  const hasCutout = editorStore((state) => state.hasCameraCutout);
  const reelGuide = editorUiStore((state) => state.reelGuide);
  const cameraName = cameraFile(hasWebcam, hasCutout, project?.style.camera?.removeBackground);
  const cameraRef = useRef(camera);
  cameraRef.current = camera;

  useEffect(() => {
    if (!screen) return;
    if (!playing) {
      screen.pause();
      cameraRef.current?.pause();
      return;
    }
    // A refused start (no frame yet, the media gone) leaves the store paused.
    screen.play().catch(() => editorStore.getState().setPlaying(false));
    const startCamera = cameraRef.current;
    if (startCamera) {
      moveTo(startCamera, screen.currentTime);
      startCamera.play().catch(() => {});
    }
    let frame = requestAnimationFrame(function follow() {
      editorStore.getState().setCurrent(screen.currentTime * 1000);
      const cam = cameraRef.current;
      if (cam && cam.readyState >= 2 && Math.abs(cam.currentTime - screen.currentTime) > cameraDriftSeconds) moveTo(cam, screen.currentTime);
      frame = requestAnimationFrame(follow);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing, screen]);

  useEffect(() => editorStore.subscribe((state, previous) => {
    if (!screen || state.playing || Math.abs(state.currentMs - previous.currentMs) <= 1) return;
    if (Math.abs(screen.currentTime * 1000 - state.currentMs) > seekToleranceMs) {
      moveTo(screen, state.currentMs / 1000);
      moveTo(cameraRef.current, state.currentMs / 1000);
    }
  }), [screen]);

  const toggle = () => editorStore.getState().setPlaying(!editorStore.getState().playing);

  return (
    <div className="relative h-full w-full overflow-hidden">
      <video ref={setScreen} data-screen-video src={bundleFileUrl(recording.bundlePath, "recording.mov")} preload="auto" playsInline
        style={hidden} aria-hidden tabIndex={-1}
        onLoadedData={() => setLoaded(true)}
        onEnded={() => editorStore.getState().setPlaying(false)}
        onSeeked={(event) => {
          if (!editorStore.getState().playing) editorStore.getState().setCurrent(event.currentTarget.currentTime * 1000);
        }}
        // The playhead last moved at an animation frame before the pause, which on a busy
        // machine may be frames before where the video stopped: it takes the picture's time.
        onPause={(event) => {
          if (!editorStore.getState().playing) editorStore.getState().setCurrent(event.currentTarget.currentTime * 1000);
        }} />
      {cameraName && (
        <video key={cameraName} ref={setCamera} data-camera-video src={bundleFileUrl(recording.bundlePath, cameraName)} preload="auto" playsInline muted
          style={hidden} aria-hidden tabIndex={-1}
          onLoadedMetadata={(event) => {
            const video = event.currentTarget;
            moveTo(video, screen?.currentTime ?? 0);
            if (editorStore.getState().playing) video.play().catch(() => {});
          }} />
      )}
      <PreviewCanvas project={project} plan={plan} currentMs={currentMs} screen={loaded ? screen : null} camera={cameraName ? camera : null}
        playing={playing} reelGuide={reelGuide} onToggle={toggle} />
      {!loaded && <p className="absolute inset-0 flex items-center justify-center text-sm text-muted">{strings.loadingRecording}</p>}
    </div>
  );
}
