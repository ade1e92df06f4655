// Seeks of one media element, one at a time: a drag of the playhead asks for many times while
// one seek is still decoding, and seeking each would leave the element behind the pointer. A
// time asked for meanwhile waits; when the seek lands, the newest of them is sought, and only
// when nothing waits has the element settled.
//
// A time asked for before the element knows its length waits for "loadedmetadata": the playhead
// may move while the movie still loads, and setting currentTime then would be lost.
//
// WebKitGTK lands no seek of an element that has played to its end (it stays seeking), so such an
// element is loaded afresh first and sought once it knows its length again.

type Seekable = Pick<HTMLMediaElement, "currentTime" | "readyState" | "addEventListener" | "removeEventListener" | "load">;

export class Seeker {
  private inFlight = false;
  private waiting: number | null = null;
  private ended = false;
  private reloading = false;
  private readonly onEnded = () => {
    this.ended = true;
  };
  private readonly landed = () => {
    this.inFlight = false;
    const next = this.waiting;
    this.waiting = null;
    if (next !== null && Math.abs(next - this.element.currentTime) > 0.001) this.go(next);
    else this.onSettled?.();
  };

  // A new source or a failed one ends any seek without a "seeked"; the reload of an ended
  // element is this seeker's own.
  private readonly emptied = () => {
    if (!this.reloading) this.reset();
  };
  private readonly reset = () => {
    this.inFlight = false;
    this.waiting = null;
    this.ended = false;
    this.reloading = false;
  };

  private readonly known = () => {
    if (this.inFlight || this.waiting === null) return;
    const seconds = this.waiting;
    this.waiting = null;
    this.go(seconds);
  };

  constructor(private readonly element: Seekable, private readonly onSettled?: () => void) {
    element.addEventListener("loadedmetadata", this.known);
    element.addEventListener("seeked", this.landed);
    element.addEventListener("emptied", this.emptied);
    element.addEventListener("error", this.reset);
    element.addEventListener("ended", this.onEnded);
  }

  /** Moves the element to `seconds`, now or once the seek in flight lands. */
  seek(seconds: number): void {
    if (!Number.isFinite(seconds)) return;
    if (this.inFlight || this.element.readyState < 1) this.waiting = seconds;
    else this.go(seconds);
  }

  /** Whether a seek is running. */
  get busy(): boolean {
    return this.inFlight;
  }

  dispose(): void {
    this.element.removeEventListener("loadedmetadata", this.known);
    this.element.removeEventListener("seeked", this.landed);
    this.element.removeEventListener("emptied", this.emptied);
    this.element.removeEventListener("error", this.reset);
    this.element.removeEventListener("ended", this.onEnded);
    this.element.removeEventListener("loadedmetadata", this.reloaded);
  }

  private go(seconds: number) {
    this.inFlight = true;
    if (!this.ended) {
      this.element.currentTime = seconds;
      return;
    }
    this.ended = false;
    this.reloading = true;
    this.waiting = seconds;
    this.element.addEventListener("loadedmetadata", this.reloaded, { once: true });
    this.element.load();
  }

  private readonly reloaded = () => {
    if (!this.reloading) return;
    this.reloading = false;
    const seconds = this.waiting;
    this.waiting = null;
    if (seconds !== null) this.element.currentTime = seconds;
    else this.landed();
  };
}
