// The audio elements of a recording's tracks follow its muted video: started, paused, sought and
// rated with it, given its volume, pulled back when they drift past 80 ms, and muted by the
// video's own mute button, which leaves the video muted.

import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";

import { AudioFollower } from "../src/components/audioFollower";

class FakeMedia extends EventTarget {
  currentTime = 0;
  playbackRate = 1;
  volume = 1;
  muted = false;
  paused = true;
  seeking = false;
  play = vi.fn(async () => { this.paused = false; });
  pause = vi.fn(() => { this.paused = true; });
  fire(name: string) { this.dispatchEvent(new Event(name)); }
}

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

  test("a track drifting past 80 ms is pulled back; one within it is left alone", () => {
    video.paused = false;
    video.fire("play");
    video.currentTime = 2;
    system.currentTime = 2.05;
    microphone.currentTime = 1.9;
    vi.advanceTimersByTime(250);
    expect(system.currentTime).toBe(2.05);
    expect(microphone.currentTime).toBe(2);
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
