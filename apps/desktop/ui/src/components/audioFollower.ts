// Audio elements that follow a video element: each plays one audio track of the video's movie
// while the video itself stays muted, so that every track is heard. They start, pause, seek and
// change rate with it and take its volume. While playing, a track off the video is played faster
// or slower until it is back within `settledDriftSeconds` of it (or past it): `smallNudge` from
// `steadyDriftSeconds` off, `largeNudge` from `farDriftSeconds`. Only a track further off than
// `seekDriftSeconds` is sought to the video's time, since a seek stops its sound for as long as
// the audio server takes to start it again, which leaves it behind by as much again. A rate is set
// only when it changes, since an engine may flush its pipeline on each. The video's own mute
// button mutes and unmutes the tracks (the video is muted again at once, since its engine would
// play one track over them).

const settledDriftSeconds = 0.005;
const steadyDriftSeconds = 0.02;
const farDriftSeconds = 0.06;
const seekDriftSeconds = 0.3;
const smallNudge = 0.1;
const largeNudge = 0.25;
const driftCheckMs = 50;
// Paused, the tracks stand where the video stands; started, a track is sought only when it is
// well off, so that its first sound is not cut.
const pausedTolerance = 0.001;
const startTolerance = farDriftSeconds;

type Follower = Pick<HTMLMediaElement, "currentTime" | "playbackRate" | "volume" | "muted" | "paused" | "play" | "pause" | "seeking"
  | "addEventListener" | "removeEventListener">;

function setRate(track: Follower, rate: number) {
  if (track.playbackRate !== rate) track.playbackRate = rate;
}

export class AudioFollower {
  private tracks: Follower[] = [];
  private tracksMuted = false;
  private timer: ReturnType<typeof setInterval> | null = null;
  private readonly listeners: [string, () => void][];

  // A track's sound starts a moment after its play(): once it runs, it is brought to the video.
  private readonly trackStarted = () => this.correct();

  constructor(private readonly video: Follower) {
    video.muted = true;
    this.listeners = [
      ["play", () => this.start()],
      ["playing", () => this.start()],
      ["pause", () => this.stop()],
      ["waiting", () => this.stop()],
      ["ended", () => this.stop()],
      ["seeked", () => this.align(pausedTolerance)],
      ["ratechange", () => this.tracks.forEach((track) => setRate(track, video.playbackRate))],
      ["volumechange", () => this.volume()],
    ];
    for (const [name, listener] of this.listeners) video.addEventListener(name, listener);
  }

  // The elements to follow now; each is brought to the video's time, rate and state.
  setTracks(tracks: Follower[]) {
    for (const gone of this.tracks) {
      gone.removeEventListener("playing", this.trackStarted);
      if (!tracks.includes(gone)) gone.pause();
    }
    this.tracks = tracks;
    for (const track of tracks) track.addEventListener("playing", this.trackStarted);
    this.volume();
    this.align(pausedTolerance);
    if (!this.video.paused && !this.video.seeking) this.start();
  }

  dispose() {
    for (const [name, listener] of this.listeners) this.video.removeEventListener(name, listener);
    this.stop();
    this.setTracks([]);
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
      setRate(track, this.video.playbackRate);
      if (Math.abs(track.currentTime - this.video.currentTime) > tolerance) track.currentTime = this.video.currentTime;
    }
  }

  private correct() {
    if (this.video.paused || this.video.seeking) return;
    for (const track of this.tracks) {
      if (track.seeking) continue;
      const behind = this.video.currentTime - track.currentTime;
      const off = Math.abs(behind);
      const rate = this.video.playbackRate;
      const toward = (nudge: number) => rate * (1 + Math.sign(behind) * nudge);
      // Already played faster while behind, or slower while ahead.
      const closing = Math.sign(track.playbackRate - rate) === Math.sign(behind);
      let wanted = track.playbackRate;
      if (off > seekDriftSeconds) {
        wanted = rate;
        track.currentTime = this.video.currentTime;
      } else if (off > farDriftSeconds) {
        wanted = toward(largeNudge);
      } else if (off > steadyDriftSeconds) {
        if (!closing) wanted = toward(smallNudge);
      } else if (off <= settledDriftSeconds || !closing) {
        wanted = rate;
      }
      setRate(track, wanted);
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
