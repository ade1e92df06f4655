// The preview player's rules, alone and on its loop over stand-in media elements: the music
// ducked under speech and placed by the edited video's time, one click sound however many
// clicks a frame passes and none after a jump, the tracks heard by their kind's level, the cuts
// skipped and the parts' rates, one seek in flight while the playhead is dragged.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

const clicks = vi.hoisted(() => ({ played: 0 }));
vi.mock("../../src/editor/preview/clickSound", async (actual) => ({
  ...(await actual<typeof import("../../src/editor/preview/clickSound")>()),
  playClick: () => { clicks.played++; },
}));

import type { AudioTrackKind, ClipSegment, EditorProject } from "../../src/ipc/bindings";
import { editorStore } from "../../src/editor/store";
import { clickSample } from "../../src/editor/preview/clickSound";
import { PreviewPlayer } from "../../src/editor/preview/player";
import {
  acceptedRate, clickDue, duckStep, firstLeadSeconds, followGiveUpMs, followReaimMs, followSettleMs, followStarted, followStep, musicPosition, musicVolume, newFollowState,
  playStart, trackHeard,
} from "../../src/editor/preview/playback";
import { Seeker } from "../../src/editor/preview/seeker";
import { FakeMedia } from "../fakeMedia";

const part = (startMs: number, endMs: number, speed = 1): ClipSegment => ({ startMs, endMs, speed });
// The end-to-end recording's edit: cut at 4–6 s and 11–12 s, 6–9 s at 2×.
const edited = [part(0, 4000), part(6000, 9000, 2), part(9000, 11000)];

describe("ducking", () => {
  test("a trace of 8 frames in speech and 8 out: down by a quarter of the way to 0.25, back by 6 %", () => {
    const trace: number[] = [];
    let gain = 1;
    for (let frame = 0; frame < 16; frame++) trace.push(gain = duckStep(gain, frame < 8));
    const want = [
      0.8125, 0.671875, 0.56640625, 0.4873046875, 0.427978515625, 0.38348388671875, 0.3501129150390625, 0.3250846862792969,
      0.36557960510253906, 0.40364482879638675, 0.43942613906860356, 0.4730605707244874, 0.5046769364810181, 0.534396320292157,
      0.5623325410746276, 0.58859258861015,
    ];
    trace.forEach((value, index) => expect(value, `frame ${index}`).toBeCloseTo(want[index], 9));
    // Long enough in speech it settles at a quarter, and long enough out back near 1.
    let settled = 1;
    for (let frame = 0; frame < 60; frame++) settled = duckStep(settled, true);
    expect(settled).toBeCloseTo(0.25, 6);
    for (let frame = 0; frame < 120; frame++) settled = duckStep(settled, false);
    expect(settled).toBeGreaterThan(0.999);
  });

  test.each([
    [{ volume: 1 }, 1, 1],
    [{ volume: 0.8 }, 0.25, 0.2],
    [{ volume: Number.NaN }, 1, 0.5],
    [undefined, 0.25, 0.125],
    [{ volume: 2 }, 1, 1],
  ])("music %j at gain %s plays at volume %s", (music, gain, volume) => {
    expect(musicVolume(music as { volume: number } | undefined, gain)).toBeCloseTo(volume, 9);
  });
});

describe("following the screen video", () => {
  // Each row: the follower's offset from the screen and its own time in seconds, the rate, the
  // time in ms, whether it runs; then the lead asked for (null: left alone) and the moment learned.
  type Row = [off: number, seconds: number, rate: number, now: number, running: boolean, lead: number | null, learned: number];
  const cases: [string, Row[]][] = [
    ["a seek that leaves it behind teaches half of how far ahead the next one goes, at the rate", [
      [-0.2, 6.0, 2, 0, true, 0.1, 0.05],
      [-0.1, 6.1, 2, 20, true, null, 0.05], // landed, standing still
      [-0.2, 6.1, 2, 70, true, null, 0.05],
      [-0.2, 6.12, 2, 90, true, null, 0.05], // moves: read 50 ms on
      [-0.2, 6.2, 2, 140, true, 0.2, 0.1],
      [-0.02, 6.5, 2, 160, true, null, 0.1],
      [-0.02, 6.52, 2, 180, true, null, 0.1],
      [-0.02, 6.6, 2, 230, true, null, 0.105],
    ]],
    ["within 0.08 s but past 0.04 s it is brought nearer once a second at most", [
      [-0.05, 1, 1, 0, true, 0.05, 0.05],
      [-0.05, 1.0, 1, 10, true, null, 0.05],
      [-0.05, 1.02, 1, 20, true, null, 0.05],
      [-0.05, 1.07, 1, 70, true, null, 0.075],
      [-0.05, 1.9, 1, followReaimMs - 1, true, null, 0.075],
      [-0.05, 1.9, 1, followReaimMs, true, 0.075, 0.075],
    ]],
    ["until it moves after a seek it is neither judged nor sought unless 0.25 s off; one that never moves is judged a second on", [
      [-0.3, 2, 1, 0, true, 0.05, 0.05],
      [-0.1, 2.05, 1, 10, false, null, 0.05],
      [-0.24, 2.05, 1, 100, true, null, 0.05],
      [2, 2.05, 1, 500, true, 0.05, 0.05],
      [-0.1, 4.1, 1, 510, true, null, 0.05],
      [-0.24, 4.1, 1, 509 + followGiveUpMs, true, null, 0.05],
      [-0.24, 4.1, 1, 510 + followGiveUpMs, true, 0.15, 0.15], // 0.17 learned, at most 0.15
    ]],
    ["the learned moment stays between 0 and 0.15 s", [
      [0.2, 1, 1, 0, true, 0.05, 0.05],
      [0.2, 1.0, 1, 10, true, null, 0.05],
      [0.2, 1.02, 1, 20, true, null, 0.05],
      [0.2, 1.07, 1, 20 + followSettleMs, true, 0, 0],
    ]],
  ];
  test("started with the screen video, it is brought nearer only past 0.08 s for a second", () => {
    const state = newFollowState();
    followStarted(state, 100);
    expect(followStep(state, { offSeconds: -0.07, seconds: 1, rate: 1, now: 150, running: true })).toBeNull();
    expect(followStep(state, { offSeconds: -0.07, seconds: 1, rate: 1, now: 100 + followReaimMs, running: true })).toBe(firstLeadSeconds);
    const drifted = newFollowState();
    followStarted(drifted, 2000);
    expect(followStep(drifted, { offSeconds: -0.09, seconds: 1, rate: 2, now: 2010, running: true })).toBe(2 * firstLeadSeconds);
  });

  test.each(cases)("%s", (_, rows) => {
    const state = newFollowState();
    for (const [offSeconds, seconds, rate, now, running, lead, learned] of rows) {
      const asked = followStep(state, { offSeconds, seconds, rate, now, running });
      expect(asked === null ? null : Number(asked.toFixed(6)), `at ${now} ms`).toBe(lead);
      expect(Number(state.leadSeconds.toFixed(6)), `learned at ${now} ms`).toBe(learned);
    }
  });
});

describe("music position by output time", () => {
  test.each([
    // source ms, music length s, position s
    [0, 5, 0],
    [3000, 5, 3],
    [6000, 5, 4],
    [8000, 5, 0],
    [8500, 5, 0.25],
    [10000, 5, 1.5],
    [10000, 60, 6.5],
    [5000, 60, 4],
    [11500, 60, 7.5],
    [3000, 0, 0],
  ])("at %s ms with %s s of music: %s s", (ms, duration, position) => {
    expect(musicPosition(edited, ms, duration)).toBeCloseTo(position, 9);
  });
});

describe("click rule", () => {
  test.each([
    ["two clicks 10 ms apart in one frame", [1000, 1010], 990, 1016, true],
    ["a click on the frame's own time", [1016], 1000, 1016, true],
    ["a click on the previous frame's time was heard then", [1000], 1000, 1016, false],
    ["more than 250 ms after the last frame", [1100], 1000, 1251, false],
    ["just under 250 ms after", [1100], 1000, 1249, true],
    ["backwards (a seek)", [900], 1000, 800, false],
    ["the same time (paused)", [1000], 1000, 1000, false],
    ["no click between", [500, 2000], 1000, 1016, false],
  ])("%s", (_, times, previous, ms, due) => {
    expect(clickDue(times, previous, ms)).toBe(due);
  });

  test("the buffer's sample: the two damped tones and the noise", () => {
    expect(clickSample(0, 0)).toBe(0);
    expect(clickSample(0, 1)).toBeCloseTo(0.05, 12);
    const n = 1 / 48000;
    const want = 0.22 * Math.sin(2 * Math.PI * 1900 * n) * Math.exp(-n / 0.004) + 0.18 * Math.sin(2 * Math.PI * 4200 * n) * Math.exp(-n / 0.0015);
    expect(clickSample(n, 0)).toBeCloseTo(want, 12);
  });
});

describe("tracks heard by kind", () => {
  test.each([
    ["microphone", { micVolume: 0, systemVolume: 1 }, false],
    ["microphone", { micVolume: 0.3, systemVolume: 0 }, true],
    ["system", { micVolume: 0, systemVolume: 1 }, true],
    ["system", { micVolume: 1, systemVolume: 0 }, false],
    ["system", {}, true],
    ["microphone", null, true],
    [undefined, { micVolume: 0, systemVolume: 1 }, true],
  ])("a %s track with %j: heard %s", (kind, audio, heard) => {
    expect(trackHeard(kind as AudioTrackKind | undefined, audio)).toBe(heard);
  });
});

describe("starting and rates", () => {
  test.each([
    [5000, 6000],
    [2000, 2000],
    [11500, 0],
    [12500, 0],
    [9000, 9000],
  ])("play from %s ms starts at %s ms", (from, start) => {
    expect(playStart(edited, from)).toBe(start);
  });

  test.each([[2, 2], [0.5, 0.5], [100, 16], [0.01, 1 / 16], [0, 1], [Number.NaN, 1], [-2, 1]])("speed %s plays at rate %s", (speed, rate) => {
    expect(acceptedRate(speed)).toBe(rate);
  });
});


let frames: FrameRequestCallback[] = [];
function step(count = 1) {
  for (let i = 0; i < count; i++) {
    const waiting = frames;
    frames = [];
    for (const callback of waiting) callback(performance.now());
  }
}

function project(change: (draft: EditorProject) => void = () => {}): EditorProject {
  const draft = {
    segments: edited.map((each) => ({ ...each })),
    style: { cursor: { clickSound: true } },
    audio: { systemVolume: 1, micVolume: 1, music: null },
    masks: [],
  } as unknown as EditorProject;
  change(draft);
  return draft;
}

describe("the loop", () => {
  let screen: FakeMedia, camera: FakeMedia, system: FakeMedia, microphone: FakeMedia;
  let player: PreviewPlayer;
  let draws: number;

  beforeEach(() => {
    frames = [];
    clicks.played = 0;
    draws = 0;
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal("cancelAnimationFrame", () => { frames = []; });
    editorStore.setState({ project: project(), plan: null, playing: false, currentMs: 0, clicks: [], audioTracks: ["system", "microphone"] });
    [screen, camera, system, microphone] = [new FakeMedia(), new FakeMedia(), new FakeMedia(), new FakeMedia()];
    player = new PreviewPlayer({ screen, camera: null, tracks: [], music: null } as never, () => { draws++; });
    player.setMedia({ camera, tracks: [system, microphone], music: null } as never);
  });

  afterEach(() => {
    player.dispose();
    vi.unstubAllGlobals();
  });

  const play = () => editorStore.getState().setPlaying(true);

  test("playing from inside a cut starts at the next kept part; the 2× part runs every element at rate 2", () => {
    screen.currentTime = 5;
    play();
    expect(screen.currentTime).toBe(6);
    expect(screen.play).toHaveBeenCalled();
    step();
    expect(editorStore.getState().currentMs).toBe(6000);
    expect([screen, camera, system, microphone].map((each) => each.playbackRate)).toEqual([2, 2, 2, 2]);
    // A camera off by more than 0.08 s is brought to the screen's time, a little ahead for the
    // moment it stands still after a seek, once its last seek has landed; one within 0.04 s is left.
    for (const each of [camera, system, microphone]) each.fire("seeked");
    camera.currentTime = 6.03;
    step();
    expect(camera.currentTime).toBe(6.03);
    camera.currentTime = 6.2;
    step();
    expect(camera.currentTime).toBeCloseTo(6 + 2 * firstLeadSeconds, 6);
    // While the screen video waits for pictures, the others wait with it.
    camera.fire("seeked");
    screen.readyState = 2;
    step();
    expect(camera.paused && system.paused && microphone.paused).toBe(true);
  });

  test("the cut after the last kept part pauses and sets playing false; a cut between parts jumps", () => {
    screen.currentTime = 4.01;
    play();
    step();
    expect(screen.currentTime).toBe(6);
    screen.currentTime = 11.02;
    step();
    expect(editorStore.getState().playing).toBe(false);
    expect(screen.paused).toBe(true);
    expect([camera, system, microphone].every((each) => each.paused)).toBe(true);
  });

  test("two clicks 10 ms apart sound once; a jump of more than 250 ms and a paused frame sound none", () => {
    editorStore.setState({ clicks: [1000, 1010, 2000, 3000] });
    screen.currentTime = 0.99;
    play();
    step();
    screen.currentTime = 1.016;
    step();
    expect(clicks.played).toBe(1);
    screen.currentTime = 2.3;
    step();
    expect(clicks.played).toBe(1);
    editorStore.getState().setPlaying(false);
    screen.currentTime = 2.95;
    step();
    screen.currentTime = 3.01;
    step();
    expect(clicks.played).toBe(1);
  });

  test.each([
    [["system", "microphone"], { micVolume: 0, systemVolume: 1 }, [false, true]],
    [["microphone", "system"], { micVolume: 0, systemVolume: 1 }, [true, false]],
    [["system", "microphone"], { micVolume: 1, systemVolume: 0 }, [true, false]],
    [["system", "microphone"], { micVolume: 0.5, systemVolume: 2 }, [false, false]],
    [["microphone"], { micVolume: 0, systemVolume: 1 }, [true, false]],
  ])("tracks %j with %j: muted %j", (kinds, levels, muted) => {
    editorStore.setState({ audioTracks: kinds as AudioTrackKind[], project: project((draft) => Object.assign(draft.audio, levels)) });
    step();
    expect([system.muted, microphone.muted]).toEqual(muted);
    expect(screen.muted).toBe(true);
  });

  test("the music follows the edited video's time within 0.3 s and is ducked in the speech spans", () => {
    const music = new FakeMedia();
    music.duration = 5;
    editorStore.setState({ project: project((draft) => { draft.audio.music = { path: "/m.m4a", name: "m", volume: 1, duck: true }; }) });
    player.setMedia({ camera, tracks: [system, microphone], music } as never);
    player.setSpeechSpans([[6500, 8000]]);
    screen.currentTime = 6.2;
    play();
    step();
    expect(music.currentTime).toBeCloseTo(4.1, 9);
    expect(music.paused).toBe(false);
    music.currentTime = 4.3;
    screen.currentTime = 6.3;
    step();
    expect(music.currentTime).toBe(4.3);
    screen.currentTime = 6.6;
    for (let i = 0; i < 40; i++) step();
    expect(music.volume).toBeCloseTo(0.25, 3);
    screen.currentTime = 8.2;
    for (let i = 0; i < 120; i++) step();
    expect(music.volume).toBeGreaterThan(0.99);
  });

  test("a music that refuses to play is asked again at most once a second", () => {
    const music = new FakeMedia();
    music.play = vi.fn(async () => { throw new Error("refused"); });
    editorStore.setState({ project: project((draft) => { draft.audio.music = { path: "/m.m4a", name: "m", volume: 1, duck: false }; }) });
    player.setMedia({ camera, tracks: [system, microphone], music } as never);
    vi.spyOn(performance, "now").mockReturnValue(1000);
    play();
    step(30);
    expect(music.play).toHaveBeenCalledTimes(1);
    vi.spyOn(performance, "now").mockReturnValue(2001);
    step(30);
    expect(music.play).toHaveBeenCalledTimes(2);
  });

  test("while playing it draws on new times; paused it draws nothing", () => {
    screen.currentTime = 1;
    play();
    step();
    const afterStart = draws;
    expect(afterStart).toBeGreaterThan(0);
    screen.currentTime = 1.016;
    step();
    expect(draws).toBe(afterStart + 1);
    editorStore.getState().setPlaying(false);
    step(5);
    expect(draws).toBe(afterStart + 1);
  });
});

describe("seeks while the playhead is dragged", () => {
  test("one seek in flight; when it lands the newest time is sought, and only then is it settled", () => {
    const element = new FakeMedia();
    let settled = 0;
    const seeker = new Seeker(element as unknown as HTMLMediaElement, () => settled++);
    seeker.seek(1);
    seeker.seek(2);
    seeker.seek(3);
    expect(element.currentTime).toBe(1);
    element.fire("seeked");
    expect(element.currentTime).toBe(3);
    expect(settled).toBe(0);
    element.fire("seeked");
    expect(settled).toBe(1);
    seeker.seek(4);
    element.fire("error");
    seeker.seek(5);
    expect(element.currentTime).toBe(5);
    seeker.dispose();
  });

  test("a time asked for before the element knows its length is sought once it does", () => {
    const element = new FakeMedia();
    element.readyState = 0;
    const seeker = new Seeker(element as unknown as HTMLMediaElement);
    seeker.seek(1);
    seeker.seek(2);
    expect(element.currentTime).toBe(0);
    expect(seeker.busy).toBe(false);
    element.readyState = 1;
    element.fire("loadedmetadata");
    expect(element.currentTime).toBe(2);
    expect(seeker.busy).toBe(true);
    // Metadata again (a source loaded anew) with nothing asked seeks nothing.
    element.fire("seeked");
    element.currentTime = 5;
    element.fire("loadedmetadata");
    expect(element.currentTime).toBe(5);
    seeker.dispose();
  });

  test("an element that played to its end is loaded again and then sought to the newest time asked", () => {
    const element = new FakeMedia();
    let settled = 0;
    const seeker = new Seeker(element as unknown as HTMLMediaElement, () => settled++);
    element.currentTime = 12;
    element.fire("ended");
    seeker.seek(2);
    expect(element.load).toHaveBeenCalledTimes(1);
    expect(element.currentTime).toBe(12);
    expect(seeker.busy).toBe(true); // its own "emptied" ends nothing
    seeker.seek(3);
    element.readyState = 1;
    element.fire("loadedmetadata");
    expect(element.currentTime).toBe(3);
    element.fire("seeked");
    expect(settled).toBe(1);
    // Once loaded again, seeks are plain ones.
    seeker.seek(4);
    element.fire("seeked");
    expect(element.load).toHaveBeenCalledTimes(1);
    expect([element.currentTime, settled]).toEqual([4, 2]);
    // A reload that fails ends the seek, and the next is tried as a plain one.
    element.fire("ended");
    seeker.seek(5);
    element.fire("error");
    expect(seeker.busy).toBe(false);
    element.readyState = 1;
    seeker.seek(6);
    expect(element.currentTime).toBe(6);
    expect(element.load).toHaveBeenCalledTimes(2);
    seeker.dispose();
  });
});
