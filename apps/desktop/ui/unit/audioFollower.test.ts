// The audio elements of a recording's tracks follow its muted video: started, paused, sought and
// rated with it, given its volume, hurried or slowed back when they drift, sought only when far
// off, and muted by the video's own mute button, which leaves the video muted.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import { AudioFollower } from "../src/components/audioFollower";
import { FakeMedia } from "./fakeMedia";

let video: FakeMedia;
let system: FakeMedia;
let microphone: FakeMedia;
let follower: AudioFollower;

beforeEach(() => {
  vi.useFakeTimers();
  video = new FakeMedia();
  system = new FakeMedia();
  microphone = new FakeMedia();
  follower = new AudioFollower(video as unknown as HTMLVideoElement);
  follower.setTracks([system, microphone] as unknown as HTMLAudioElement[]);
});

afterEach(() => {
  follower.dispose();
  vi.useRealTimers();
});

describe("audio tracks following a video", () => {
  test("the video is muted; the tracks start, pause and seek with it", () => {
    expect(video.muted).toBe(true);
    video.currentTime = 4.2;
    video.paused = false;
    video.fire("play");
    for (const track of [system, microphone]) {
      expect(track.currentTime).toBe(4.2);
      expect(track.play).toHaveBeenCalled();
    }
    video.paused = true;
    video.currentTime = 9;
    video.fire("pause");
    video.fire("seeked");
    for (const track of [system, microphone]) {
      expect(track.paused).toBe(true);
      expect(track.currentTime).toBe(9);
    }
  });

  test("a track off the video is hurried or slowed until it is back, sought only when far off, its rate set only when it changes", () => {
    let rateSets = 0;
    let rate = 1;
    Object.defineProperty(system, "playbackRate", { get: () => rate, set: (value: number) => { rate = value; rateSets++; } });
    video.paused = false;
    video.fire("play");
    video.currentTime = 2;
    // The system track's place at each check, and the rate it then plays at.
    const steps: [number, number][] = [
      [1.96, 1.1], // 40 ms behind: hurried
      [1.97, 1.1],
      [1.99, 1.1], // within 20 ms, still behind: kept hurrying
      [2.003, 1], // within 5 ms: settled
      [1.99, 1], // a little behind, settled: left alone
      [2.03, 0.9], // 30 ms ahead: slowed
      [1.99, 1], // past the video while slowed: settled
      [1.9, 1.25], // 100 ms behind: hurried more
      [1.97, 1.25], // kept until back
      [2.001, 1],
    ];
    rateSets = 0;
    for (const [at, expected] of steps) {
      system.currentTime = at;
      vi.advanceTimersByTime(50);
      vi.advanceTimersByTime(50);
      expect([at, system.playbackRate]).toEqual([at, expect.closeTo(expected)]);
      expect(system.currentTime).toBe(at);
    }
    expect(rateSets).toBe(6);
    microphone.currentTime = 2.01;
    vi.advanceTimersByTime(100);
    expect([microphone.currentTime, microphone.playbackRate]).toEqual([2.01, 1]);
    microphone.currentTime = 1.4;
    vi.advanceTimersByTime(100);
    expect([microphone.currentTime, microphone.playbackRate]).toEqual([2, 1]);
  });

  test("a track whose sound starts late is hurried as it starts", () => {
    video.paused = false;
    video.fire("play");
    video.currentTime = 0.05;
    system.fire("playing");
    expect(system.playbackRate).toBeCloseTo(1.1);
  });

  test("rate and volume follow; the video's mute button mutes the tracks and the video stays muted", () => {
    video.playbackRate = 1.5;
    video.fire("ratechange");
    expect(system.playbackRate).toBe(1.5);
    video.volume = 0.3;
    video.fire("volumechange");
    expect([system.volume, system.muted]).toEqual([0.3, false]);
    video.muted = false;
    video.fire("volumechange");
    expect([video.muted, system.muted, microphone.muted]).toEqual([true, true, true]);
    video.muted = false;
    video.fire("volumechange");
    expect([video.muted, system.muted]).toEqual([true, false]);
  });

  test("a track no longer followed is paused; once disposed nothing follows", () => {
    follower.setTracks([system] as unknown as HTMLAudioElement[]);
    expect(microphone.pause).toHaveBeenCalled();
    follower.dispose();
    video.paused = false;
    video.fire("play");
    expect(system.play).not.toHaveBeenCalled();
  });
});
