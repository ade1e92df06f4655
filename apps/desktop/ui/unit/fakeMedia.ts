// A media element as far as the players read and steer it: its times, rate, level and state, a
// play() that starts it, a load() that empties it, and events fired by hand.

import { vi } from "vitest";

export class FakeMedia extends EventTarget {
  currentTime = 0;
  playbackRate = 1;
  volume = 1;
  muted = false;
  paused = true;
  seeking = false;
  readyState = 4;
  videoWidth = 1280;
  duration = 12;
  play = vi.fn(async () => { this.paused = false; });
  pause = vi.fn(() => { this.paused = true; });
  // As an engine's: the element forgets its media, then loads it again (fire "loadedmetadata").
  load = vi.fn(() => {
    this.readyState = 0;
    this.seeking = false;
    this.fire("emptied");
  });
  fire(name: string) { this.dispatchEvent(new Event(name)); }
}
