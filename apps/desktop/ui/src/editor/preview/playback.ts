// The rules the preview player follows on each frame, apart from the media elements they steer:
// where playback goes from a cut, the rate of a kept part, the music's level under speech and its
// place in the edited video, when a recorded click sounds, and which audio tracks are heard.
// Times are source milliseconds unless named otherwise.

import type { AudioMix, AudioTrackKind, ClipSegment, Music } from "../../ipc";
import { outputTimeAt, segmentIndexAt, speedOf } from "../store/timeline";

/** The start of the first kept part that begins after `ms`, or null when none does. */
export function nextPartStart(segments: readonly ClipSegment[], ms: number): number | null {
  return segments.find((segment) => segment.startMs > ms)?.startMs ?? null;
}

/** Where a start of playback at `ms` begins: there when it is kept, else at the next kept part,
 * else back at the first. */
export function playStart(segments: readonly ClipSegment[], ms: number): number {
  if (segments.length === 0 || segmentIndexAt(segments, ms) !== -1) return ms;
  return nextPartStart(segments, ms) ?? segments[0].startMs;
}

// The rates every engine takes: Chromium refuses others with an error, WebKit's pipeline may
// stall on them.
export const slowestRate = 1 / 16;
export const fastestRate = 16;

/** A speed as a rate the media elements accept. */
export function acceptedRate(speed: number): number {
  return Math.min(fastestRate, Math.max(slowestRate, Number.isFinite(speed) && speed > 0 ? speed : 1));
}

/** The rate the screen video plays at inside the kept part at `index`. */
export const partRate = (segments: readonly ClipSegment[], index: number) => acceptedRate(speedOf(segments[index]));

export type Span = readonly [number, number];

export const inSpans = (spans: readonly Span[], ms: number) => spans.some(([start, end]) => start <= ms && ms < end);

export const duckedGain = 0.25;

/** The ducking gain one frame on: a quarter of the way down to 0.25 in speech, 6 % of the way back
 * up to 1 out of it. */
export function duckStep(gain: number, inSpeech: boolean): number {
  return inSpeech ? gain + (duckedGain - gain) * 0.25 : gain + (1 - gain) * 0.06;
}

export const defaultMusicVolume = 0.5;

export function musicVolume(music: Pick<Music, "volume"> | null | undefined, gain: number): number {
  const volume = Number.isFinite(music?.volume) ? music!.volume : defaultMusicVolume;
  return Math.min(1, Math.max(0, volume * gain));
}

/** The music's place in seconds for source time `ms`: the edited video's time, looped over the
 * music's length. */
export function musicPosition(segments: readonly ClipSegment[], ms: number, durationSeconds: number): number {
  const seconds = outputTimeAt(segments, ms) / 1000;
  return durationSeconds > 0 ? seconds % durationSeconds : 0;
}

export const musicDriftSeconds = 0.3;
export const followDriftSeconds = 0.08;
/** Closer than `followDriftSeconds`, a follower is still brought nearer, once a second at most. */
export const followAimSeconds = 0.04;
export const followReaimMs = 1000;
/** Where a seek left a follower is read this long after it moves again (its first times are
 * coarse), or a second after it landed if it has not moved by then. */
export const followSettleMs = 50;
export const followGiveUpMs = 1000;
/** What a follower is first taken to need: about what this machine's engines showed. */
export const firstLeadSeconds = 0.05;
const longestLeadSeconds = 0.15;
// Only half of what one seek showed is learned: a busy machine can hold an element still for
// far longer once.
const followLearning = 0.5;
// A follower still standing still this far off is sought again all the same, as after a jump of
// the screen video over a cut.
const followJumpSeconds = 0.25;

/** One follower's corrections. A sought element stands still for a moment after its seek lands
 * (its decoder and sound output start again) while the screen video runs on, so a seek to the
 * screen's time leaves it behind by that moment, and at 2× by twice as much: more than the drift
 * allowed, which would seek it again and again. The moment is learned from where each seek left
 * it and sought that far ahead. */
export interface FollowState {
  /** The learned moment, in seconds of the wall clock. */
  leadSeconds: number;
  soughtAt: number;
  phase: "steady" | "landing" | "starting" | "settling";
  /** The follower's time where its seek landed. */
  landedSeconds: number;
  judgeAt: number;
}

export function newFollowState(): FollowState {
  return { leadSeconds: firstLeadSeconds, soughtAt: -Infinity, phase: "steady", landedSeconds: 0, judgeAt: 0 };
}

export interface FollowerNow {
  /** The follower's time minus the screen video's, in seconds. */
  offSeconds: number;
  /** The follower's time. */
  seconds: number;
  rate: number;
  /** performance.now() */
  now: number;
  /** Whether it plays with data. */
  running: boolean;
}

/** A follower with no seek of it in flight: how far ahead of the screen video's time to seek it,
 * or null to leave it as it is. */
export function followStep(state: FollowState, follower: FollowerNow): number | null {
  const { offSeconds, seconds, rate, now, running } = follower;
  const off = Math.abs(offSeconds);
  if (state.phase === "landing") {
    state.phase = "starting";
    state.landedSeconds = seconds;
    state.judgeAt = now + followGiveUpMs;
  }
  if (state.phase === "starting" && running && seconds > state.landedSeconds + 0.001) {
    state.phase = "settling";
    state.judgeAt = now + followSettleMs;
  }
  if (state.phase !== "steady") {
    // Sought again before it has started, it would only stand still again.
    if (!running || now < state.judgeAt) return off > followJumpSeconds ? seekAhead(state, rate, now) : null;
    state.leadSeconds = Math.min(longestLeadSeconds, Math.max(0, state.leadSeconds - (followLearning * offSeconds) / rate));
    state.phase = "steady";
  }
  const due = off > followDriftSeconds || (running && off > followAimSeconds && now - state.soughtAt >= followReaimMs);
  return due ? seekAhead(state, rate, now) : null;
}

/** The follower has just been started with the screen video, at `now`: both begin from standing
 * still, so for a second only a drift past 0.08 s is corrected. */
export function followStarted(state: FollowState, now: number): void {
  state.soughtAt = now;
}

function seekAhead(state: FollowState, rate: number, now: number): number {
  state.soughtAt = now;
  state.phase = "landing";
  return state.leadSeconds * rate;
}

export const clickReachMs = 250;

/** Whether a recorded click sounds on the frame at `ms` after the one at `previousMs`: playback moved
 * forward by less than 250 ms (not a jump) and a click lies in between. One sound at most. */
export function clickDue(clicks: readonly number[], previousMs: number, ms: number): boolean {
  if (!(ms > previousMs) || ms - previousMs >= clickReachMs) return false;
  return clicks.some((click) => previousMs < click && click <= ms);
}

/** Whether the audio track of `kind` is heard in the preview; the other levels apply in the export. */
export function trackHeard(kind: AudioTrackKind | undefined, audio: Partial<AudioMix> | null | undefined): boolean {
  const level = kind === "microphone" ? audio?.micVolume : audio?.systemVolume;
  return (Number.isFinite(level) ? level! : 1) > 0;
}
