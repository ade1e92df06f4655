// Seeks of one media element, one at a time: a drag of the playhead asks for many times while
// one seek is still decoding, and seeking each would leave the element behind the pointer. A
// time asked for meanwhile waits; when the seek lands, the newest of them is sought, and only
// when nothing waits has the element settled.

type Seekable = Pick<HTMLMediaElement, "currentTime" | "readyState" | "addEventListener" | "removeEventListener">;

export class Seeker {
  private inFlight = false;
  private waiting: number | null = null;
  private readonly landed = () => {
    this.inFlight = false;
    const next = this.waiting;
    this.waiting = null;
    if (next !== null && Math.abs(next - this.element.currentTime) > 0.001) this.go(next);
    else this.onSettled?.();
  };

  // A new source or a failed one ends any seek without a "seeked".
  private readonly reset = () => {
    this.inFlight = false;
    this.waiting = null;
  };

  constructor(private readonly element: Seekable, private readonly onSettled?: () => void) {
    element.addEventListener("seeked", this.landed);
    element.addEventListener("emptied", this.reset);
    element.addEventListener("error", this.reset);
  }

  /** Moves the element to `seconds`, now or once the seek in flight lands. */
  seek(seconds: number): void {
    if (!Number.isFinite(seconds) || this.element.readyState < 1) return;
    if (this.inFlight) this.waiting = seconds;
    else this.go(seconds);
  }

  /** Whether a seek is running. */
  get busy(): boolean {
    return this.inFlight;
  }

  dispose(): void {
    this.element.removeEventListener("seeked", this.landed);
    this.element.removeEventListener("emptied", this.reset);
    this.element.removeEventListener("error", this.reset);
  }

  private go(seconds: number) {
    this.inFlight = true;
    this.element.currentTime = seconds;
  }
}
