// The preview's playback: one animation-frame loop from the player's appearance to its removal
// that, while playing, skips the cuts, plays each kept part at its speed, keeps the camera video
// and the audio tracks with the screen video, moves the playhead, places and ducks the music and
// sounds the recorded clicks; and asks for a frame whenever the screen video has presented a new
// picture or the motion at its time has moved. Starting and stopping, and seeking while paused,
// follow the editor store. Every read goes to the stores' current state, so a new document needs
// no restart.
//
// The screen video is muted: its sound comes from one audio element per track, since the engines
// play one audio track of a movie. A media element that will not start is asked again at most
// once a second rather than on every frame.

import { editorStore } from "../store";
import type { EditorStoreState } from "../store";
import { segmentIndexAt } from "../store/timeline";
import { playClick } from "./clickSound";
import {
  clickDue, duckStep, followStarted, followStep, inSpans, newFollowState, musicDriftSeconds, musicPosition, musicVolume, nextPartStart, partRate,
  playStart, trackHeard, type FollowState, type Span,
} from "./playback";
import { Seeker } from "./seeker";

const seekToleranceMs = 30;
const playRetryMs = 1000;

export type PlayerMedia = {
  screen: HTMLVideoElement;
  camera: HTMLVideoElement | null;
  /** By the movie's audio track order; null where a track has no element. */
  tracks: (HTMLAudioElement | null)[];
  music: HTMLAudioElement | null;
};

type VideoFrameCallback = (now: number, metadata: { mediaTime: number; presentedFrames: number }) => void;
type FrameVideo = HTMLVideoElement & {
  requestVideoFrameCallback?: (callback: VideoFrameCallback) => number;
  cancelVideoFrameCallback?: (handle: number) => void;
};

function setRate(element: HTMLMediaElement, rate: number) {
  if (element.playbackRate !== rate) element.playbackRate = rate;
}

export class PreviewPlayer {
  private frame = 0;
  private videoFrame: number | null = null;
  private presented = true;
  private previousMs = -1;
  private lastDrawnMs = Number.NaN;
  private gain = 1;
  private spans: readonly Span[] = [];
  private readonly triedAt = new WeakMap<HTMLMediaElement, number>();
  private readonly seekers = new WeakMap<HTMLMediaElement, Seeker>();
  private readonly follows = new WeakMap<HTMLMediaElement, FollowState>();
  private readonly unsubscribe: () => void;
  private media: PlayerMedia;

  constructor(media: PlayerMedia, private readonly draw: () => void) {
    this.media = media;
    media.screen.muted = true;
    this.seekerOf(media.screen);
    this.unsubscribe = editorStore.subscribe((state, previous) => this.storeChanged(state, previous));
    this.watchFrames();
    this.frame = requestAnimationFrame(this.tick);
    if (editorStore.getState().playing) this.start();
  }

  /** The camera, tracks or music changed (loaded, failed, switched). */
  setMedia(media: Omit<PlayerMedia, "screen">): void {
    this.media = { ...this.media, ...media };
    if (!editorStore.getState().playing) return;
    const time = this.media.screen.currentTime;
    for (const element of this.followers()) {
      this.seekerOf(element).seek(time);
      this.play(element);
    }
  }

  setSpeechSpans(spans: readonly Span[]): void {
    this.spans = spans;
  }

  /** The gain the music is ducked by now (1 when not ducked). */
  get duckingGain(): number {
    return this.gain;
  }

  dispose(): void {
    cancelAnimationFrame(this.frame);
    const video = this.media.screen as FrameVideo;
    if (this.videoFrame !== null) video.cancelVideoFrameCallback?.(this.videoFrame);
    this.videoFrame = null;
    this.unsubscribe();
    for (const element of [this.media.screen, ...this.followers()]) this.seekers.get(element)?.dispose();
    for (const element of [this.media.screen, ...this.followers(), this.media.music]) element?.pause();
  }

  // The screen video's own picture clock, where the engine has one: a new picture asks for a frame.
  private watchFrames() {
    const video = this.media.screen as FrameVideo;
    if (typeof video.requestVideoFrameCallback !== "function") return;
    const presented: VideoFrameCallback = () => {
      this.presented = true;
      this.videoFrame = video.requestVideoFrameCallback!(presented);
    };
    this.videoFrame = video.requestVideoFrameCallback(presented);
  }

  private followers(): HTMLMediaElement[] {
    const { camera, tracks } = this.media;
    return [camera, ...tracks].filter((element): element is HTMLMediaElement => element !== null);
  }

  private followOf(element: HTMLMediaElement): FollowState {
    let follow = this.follows.get(element);
    if (!follow) {
      follow = newFollowState();
      this.follows.set(element, follow);
    }
    return follow;
  }

  private seekerOf(element: HTMLMediaElement): Seeker {
    let seeker = this.seekers.get(element);
    if (!seeker) {
      seeker = element === this.media.screen ? new Seeker(element, () => this.screenSettled()) : new Seeker(element);
      this.seekers.set(element, seeker);
    }
    return seeker;
  }

  // A paused seek of the screen video has landed with none waiting: the playhead takes the
  // picture's time, so the two agree after every seek.
  private screenSettled() {
    if (!editorStore.getState().playing) editorStore.getState().setCurrent(this.media.screen.currentTime * 1000);
  }

  // A start refused (no frame yet, autoplay, a file gone) is tried again a second later at most.
  private play(element: HTMLMediaElement) {
    if (!element.paused) return;
    const now = performance.now();
    if (now - (this.triedAt.get(element) ?? -Infinity) < playRetryMs) return;
    this.triedAt.set(element, now);
    void element.play().catch(() => undefined);
  }

  private storeChanged(state: EditorStoreState, previous: EditorStoreState) {
    if (state.playing !== previous.playing) {
      if (state.playing) this.start();
      else this.stop();
      return;
    }
    if (state.playing || Math.abs(state.currentMs - previous.currentMs) <= 1) return;
    const screen = this.media.screen;
    if (Math.abs(screen.currentTime * 1000 - state.currentMs) <= seekToleranceMs) return;
    const seconds = state.currentMs / 1000;
    this.seekerOf(screen).seek(seconds);
    for (const element of this.followers()) this.seekerOf(element).seek(seconds);
  }

  private start() {
    const { screen } = this.media;
    const segments = editorStore.getState().project?.segments ?? [];
    const from = screen.currentTime * 1000;
    const start = playStart(segments, from);
    // Through the seeker: a video that played to its end needs loading again first.
    if (start !== from) this.seekerOf(screen).seek(start / 1000);
    this.triedAt.delete(screen);
    // A refused start (no picture yet, the file gone) leaves the store paused.
    screen.play().catch(() => {
      if (screen.paused) editorStore.getState().setPlaying(false);
    });
    const now = performance.now();
    const seconds = start / 1000;
    for (const element of this.followers()) {
      if (Math.abs(element.currentTime - seconds) > 0.001) this.seekerOf(element).seek(seconds);
      followStarted(this.followOf(element), now);
      this.triedAt.delete(element);
      this.play(element);
    }
  }

  private stop() {
    const { screen, music } = this.media;
    screen.pause();
    for (const element of this.followers()) element.pause();
    music?.pause();
  }

  private readonly tick = () => {
    this.frame = requestAnimationFrame(this.tick);
    const { screen } = this.media;
    const state = editorStore.getState();
    const project = state.project;
    if (!project || !(screen.videoWidth > 0)) return;
    const ms = screen.currentTime * 1000;
    this.applyTrackMuting(state);
    if (state.playing) this.playFrame(state, ms);
    this.previousMs = ms;
    // A new picture, or motion that moved with the time (the plan moves only where it has
    // frames); without a picture clock, any new time.
    const moved = ms !== this.lastDrawnMs && ((state.plan?.frames.length ?? 0) > 0 || this.videoFrame === null);
    if (state.playing && (this.presented || moved)) {
      this.presented = false;
      this.lastDrawnMs = ms;
      this.draw();
    }
  };

  private playFrame(state: EditorStoreState, ms: number) {
    const { screen, camera, tracks, music } = this.media;
    const project = state.project!;
    const segments = project.segments;
    const index = segmentIndexAt(segments, ms);
    if (index === -1) {
      const next = nextPartStart(segments, ms);
      if (next === null) {
        screen.pause();
        state.setPlaying(false);
        return;
      }
      if (!screen.seeking) screen.currentTime = next / 1000;
    } else {
      this.setScreenRate(partRate(segments, index));
    }
    // While the screen video waits for its pictures (after a seek, on a busy machine) the others
    // wait with it rather than run ahead.
    const running = !screen.paused && !screen.seeking && screen.readyState >= 3;
    for (const element of [camera, ...tracks]) {
      if (!element || element.readyState < 2) continue;
      if (!running) {
        if (!element.paused) element.pause();
        continue;
      }
      setRate(element, screen.playbackRate);
      const seeker = this.seekerOf(element);
      if (!element.seeking && !seeker.busy) {
        const lead = followStep(this.followOf(element), {
          offSeconds: element.currentTime - screen.currentTime, seconds: element.currentTime, rate: screen.playbackRate,
          now: performance.now(), running: !element.paused && element.readyState >= 3,
        });
        if (lead !== null) seeker.seek(screen.currentTime + lead);
      }
      this.play(element);
    }
    state.setCurrent(ms);
    const tune = project.audio?.music;
    if (music && tune && Number.isFinite(music.duration) && music.duration > 0) {
      this.gain = duckStep(this.gain, tune.duck && inSpans(this.spans, ms));
      const volume = musicVolume(tune, this.gain);
      if (music.volume !== volume) music.volume = volume;
      const position = musicPosition(segments, ms, music.duration);
      if (!music.seeking && Math.abs(music.currentTime - position) > musicDriftSeconds) music.currentTime = position;
      this.play(music);
    }
    if (project.style.cursor?.clickSound && clickDue(state.clicks, this.previousMs, ms)) playClick();
  }

  // A rate the element refuses stays as it was; the accepted range is already applied.
  private setScreenRate(rate: number) {
    try {
      setRate(this.media.screen, rate);
    } catch {
      // kept at the rate it plays
    }
  }

  private applyTrackMuting(state: EditorStoreState) {
    const audio = state.project?.audio;
    this.media.tracks.forEach((track, index) => {
      if (!track) return;
      const muted = !trackHeard(state.audioTracks[index], audio);
      if (track.muted !== muted) track.muted = muted;
    });
  }
}
