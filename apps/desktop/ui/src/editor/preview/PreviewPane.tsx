// The editor's preview: the recording's screen video, its camera video, one audio element per
// audio track and the document's music, all kept out of sight, played by the preview player, and
// the styled frame the compositor draws from them over the area. A movie that cannot be played
// says so in place of the picture; the rest of the page goes on working. Leaving the page stops
// the player and lets go of every element's file.

import { useEffect, useRef, useState } from "react";

import { useTrackFiles } from "../../components/trackFiles";
import { assetUrl, bundleFilePath, bundleFileUrl, commands, type CaptionCue, type RecordingMeta } from "../../ipc";
import { transcriptStore } from "../../stores";
import { strings } from "../../strings";
import { editorStore, editorUiStore } from "../store";
import { cameraVideoFile, type CameraVideoFile } from "./cameraVideo";
import { captionTrackFor, cueAt } from "./previewCaptions";
import { PreviewCanvas } from "./PreviewCanvas";
import { PreviewPlayer } from "./player";
import type { Span } from "./playback";

// Out of sight but laid out: a video the engine thinks is not shown may stop decoding its frames.
const hidden = { position: "absolute", left: 0, top: 0, width: 1, height: 1, opacity: 0, pointerEvents: "none" } as const;

/** The camera movie the style asks for, if the recording has a camera. */
export function cameraFile(hasWebcam: boolean, hasCutout: boolean, removeBackground: boolean | undefined): CameraVideoFile | null {
  return hasWebcam ? cameraVideoFile({ removeBackground }, hasCutout) : null;
}

/** The preview of `recording`; another recording gets new elements and starts loading afresh. */
export function PreviewPane({ recording }: { recording: RecordingMeta }) {
  return <RecordingPreview key={recording.id} recording={recording} />;
}

// A media element let go of: its decoder and file are freed now rather than when collected.
function release(element: HTMLMediaElement | null) {
  if (!element) return;
  element.pause();
  element.removeAttribute("src");
  element.load();
}

function RecordingPreview({ recording }: { recording: RecordingMeta }) {
  const [screen, setScreen] = useState<HTMLVideoElement | null>(null);
  const [camera, setCamera] = useState<HTMLVideoElement | null>(null);
  const [music, setMusic] = useState<HTMLAudioElement | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [failed, setFailed] = useState(false);
  const [cameraFailed, setCameraFailed] = useState<string | null>(null);
  const [musicFailed, setMusicFailed] = useState<string | null>(null);
  const [cues, setCues] = useState<CaptionCue[]>([]);
  const project = editorStore((state) => state.project);
  const plan = editorStore((state) => state.plan);
  // While playing the canvas follows the video itself: the view is not drawn again each frame.
  const pausedMs = editorStore((state) => (state.playing ? null : state.currentMs));
  const lastPausedMs = useRef(0);
  if (pausedMs !== null) lastPausedMs.current = pausedMs;
  const playing = editorStore((state) => state.playing);
  const hasWebcam = editorStore((state) => state.hasWebcam);
  const hasCutout = editorStore((state) => state.hasCameraCutout);
  const trackCount = editorStore((state) => state.audioTracks.length);
  const reelGuide = editorUiStore((state) => state.reelGuide);
  const previewCaptions = editorUiStore((state) => state.previewCaptions);
  const moviePath = bundleFilePath(recording.bundlePath, "recording.mov");
  const tracks = useTrackFiles(moviePath, trackCount);
  const trackElements = useRef<(HTMLAudioElement | null)[]>([]);
  const cameraName = cameraFile(hasWebcam, hasCutout, project?.style.camera?.removeBackground);
  const cameraShown = cameraName !== null && cameraFailed !== cameraName;
  const tune = project?.audio?.music ?? null;
  const musicShown = tune !== null && musicFailed !== tune.path;
  const player = useRef<PreviewPlayer | null>(null);
  const draw = useRef<(() => void) | null>(null);

  useEffect(() => {
    if (!screen) return;
    const made = new PreviewPlayer({ screen, camera: null, tracks: [], music: null }, () => draw.current?.());
    player.current = made;
    return () => {
      made.dispose();
      player.current = null;
    };
  }, [screen]);

  // The camera, the tracks that have loaded and the music, each once it is there.
  useEffect(() => {
    const playable = tracks.states.map((state, track) => (state === "playable" ? trackElements.current[track] ?? null : null));
    player.current?.setMedia({ camera: cameraShown ? camera : null, tracks: playable, music: musicShown ? music : null });
  }, [screen, camera, cameraShown, tracks.states, music, musicShown]);

  // Speech spans for ducking: asked again whenever the music or its duck switch changes.
  const duck = tune?.duck === true;
  const tunePath = tune?.path ?? null;
  useEffect(() => {
    let current = true;
    player.current?.setSpeechSpans([]);
    if (tunePath !== null && duck) {
      void commands.speechSpans(recording.id).then(
        (result) => { if (current && result.status === "ok") player.current?.setSpeechSpans(result.data as Span[]); },
        () => undefined);
    }
    return () => { current = false; };
  }, [recording.id, tunePath, duck, screen]);

  // Captions in the transcript's own language, loaded whenever they are switched on.
  useEffect(() => {
    let current = true;
    setCues([]);
    if (previewCaptions) {
      void (async () => {
        const transcripts = transcriptStore.getState();
        await transcripts.load(recording.id);
        const { transcript, languages } = transcriptStore.getState();
        const language = captionTrackFor(transcript?.locale, languages);
        const track = language === null ? null : await transcriptStore.getState().loadCaptions(language);
        if (current) setCues(track?.cues ?? []);
      })().catch(() => undefined);
    }
    return () => { current = false; };
  }, [recording.id, previewCaptions]);

  // Leaving the page: every element lets go of its file.
  const elements = useRef<{ screen: HTMLVideoElement | null; camera: HTMLVideoElement | null; music: HTMLAudioElement | null }>({ screen: null, camera: null, music: null });
  elements.current = { screen, camera, music };
  useEffect(() => () => {
    const { screen: video, camera: cam, music: tune } = elements.current;
    for (const element of [video, cam, tune, ...trackElements.current]) release(element);
  }, []);

  const toggle = () => editorStore.getState().setPlaying(!editorStore.getState().playing);
  const captionAt = previewCaptions && cues.length > 0 ? (ms: number) => cueAt(cues, ms) : undefined;

  return (
    <div className="relative h-full w-full overflow-hidden" data-preview-state={failed ? "failed" : loaded ? "loaded" : "loading"}>
      <video ref={setScreen} data-screen-video src={bundleFileUrl(recording.bundlePath, "recording.mov")} preload="auto" playsInline muted
        style={hidden} aria-hidden tabIndex={-1}
        onLoadedData={() => setLoaded(true)}
        onError={() => {
          setFailed(true);
          editorStore.getState().setPlaying(false);
        }}
        onEnded={() => editorStore.getState().setPlaying(false)}
        // The playhead last moved at an animation frame before the pause, which on a busy
        // machine may be frames before where the video stopped: it takes the picture's time.
        onPause={(event) => {
          if (!editorStore.getState().playing) editorStore.getState().setCurrent(event.currentTarget.currentTime * 1000);
        }} />
      {cameraShown && (
        <video key={cameraName} ref={setCamera} data-camera-video src={bundleFileUrl(recording.bundlePath, cameraName)} preload="auto" playsInline muted
          style={hidden} aria-hidden tabIndex={-1}
          onLoadedMetadata={(event) => {
            const video = event.currentTarget;
            if (screen && video.readyState >= 1) video.currentTime = screen.currentTime;
          }}
          onError={() => setCameraFailed(cameraName)} />
      )}
      {tracks.states.map((_, track) => tracks.shown(track) && (
        <audio key={track} ref={(element) => { trackElements.current[track] = element; }} data-audio-track={track} src={tracks.urls[track]}
          preload="auto" hidden
          onLoadedMetadata={() => tracks.set(track, "playable")}
          onError={() => tracks.set(track, "none")} />
      ))}
      {musicShown && (
        <audio key={tune.path} ref={setMusic} data-music src={assetUrl(tune.path)} preload="auto" loop hidden
          onError={() => setMusicFailed(tune.path)} />
      )}
      <PreviewCanvas project={project} plan={plan} currentMs={pausedMs ?? lastPausedMs.current} screen={loaded ? screen : null}
        camera={cameraShown ? camera : null} playing={playing} reelGuide={reelGuide} captionAt={captionAt} drawRef={draw} onToggle={toggle} />
      {!loaded && (
        <p className="absolute inset-0 flex items-center justify-center text-sm text-muted" data-preview-message>
          {failed ? strings.cannotPlayRecording : strings.loadingRecording}
        </p>
      )}
    </div>
  );
}
