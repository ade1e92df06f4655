// Audio elements that follow a video element: each plays one audio track of the video's movie
// while the video itself stays muted, so that every track is heard. They start, pause, seek and
// change rate with it, take its volume, and are moved back to its time whenever one drifts
// further than `largestDriftSeconds` from it. The video's own mute button mutes and unmutes the
// tracks (the video is muted again at once, since its engine would play one track over them).

export const largestDriftSeconds = 0.08;
const driftCheckMs = 200;
// Paused, the tracks stand where the video stands; playing, a seek of a track to start it is
// worth its gap in the sound only when it is well off.
const pausedTolerance = 0.001;
const startTolerance = largestDriftSeconds / 2;

type Follower = Pick<HTMLMediaElement, "currentTime" | "playbackRate" | "volume" | "muted" | "paused" | "play" | "pause" | "seeking">;
type Followed = Follower & Pick<HTMLMediaElement, "addEventListener" | "removeEventListener">;

export class AudioFollower {
  private tracks: Follower[] = [];
  private tracksMuted = false;
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly listeners: [string, () => void][];

  constructor(private readonly video: Followed) {
    video.muted = true;
    this.listeners = [
      ["play", () => this.start()],
      ["playing", () => this.start()],
      ["pause", () => this.stop()],
      ["waiting", () => this.stop()],
      ["ended", () => this.stop()],
      ["seeked", () => this.align(pausedTolerance)],
      ["ratechange", () => this.tracks.forEach((track) => { track.playbackRate = video.playbackRate; })],
      ["volumechange", () => this.volume()],
    ];
    for (const [name, listener] of this.listeners) video.addEventListener(name, listener);
  }

  // The elements to follow now; each is brought to the video's time, rate and state.
  setTracks(tracks: Follower[]) {
    for (const gone of this.tracks) if (!tracks.includes(gone)) gone.pause();
    this.tracks = tracks;
    this.volume();
    this.align(pausedTolerance);
    if (!this.video.paused && !this.video.seeking) this.start();
  }

  dispose() {
    for (const [name, listener] of this.listeners) this.video.removeEventListener(name, listener);
    this.stop();
    this.tracks = [];
  }

  private start() {
    this.align(startTolerance);
    for (const track of this.tracks) if (track.paused) void track.play().catch(() => undefined);
    this.timer ??= setInterval(() => this.correct(), driftCheckMs);
  }

  private stop() {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    for (const track of this.tracks) track.pause();
    this.align(pausedTolerance);
  }

  private align(tolerance: number) {
    for (const track of this.tracks) {
      track.playbackRate = this.video.playbackRate;
      if (Math.abs(track.currentTime - this.video.currentTime) > tolerance) track.currentTime = this.video.currentTime;
    }
  }

  private correct() {
    if (this.video.paused || this.video.seeking) return;
    for (const track of this.tracks) {
      if (track.seeking) continue;
      if (Math.abs(track.currentTime - this.video.currentTime) > largestDriftSeconds) track.currentTime = this.video.currentTime;
      if (track.paused) void track.play().catch(() => undefined);
    }
  }

  private volume() {
    if (!this.video.muted) {
      this.tracksMuted = !this.tracksMuted;
      this.video.muted = true;
    }
    for (const track of this.tracks) {
      track.volume = this.video.volume;
      track.muted = this.tracksMuted;
    }
  }
}
