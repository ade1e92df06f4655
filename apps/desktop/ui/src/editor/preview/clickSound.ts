// The soft click the preview plays on a recorded click: 30 ms of two damped tones and a little
// noise, made once with the first click and kept, with its audio context, while the interface
// is open. Each click plays it through a source node of its own.

export const clickSeconds = 0.03;

/** The click's sample at `n` seconds, `noise` a random value from -1 to 1. */
export function clickSample(n: number, noise: number): number {
  return 0.22 * Math.sin(2 * Math.PI * 1900 * n) * Math.exp(-n / 0.004)
    + 0.18 * Math.sin(2 * Math.PI * 4200 * n) * Math.exp(-n / 0.0015)
    + 0.05 * noise * Math.exp(-n / 0.002);
}

let made: { context: AudioContext; buffer: AudioBuffer } | null = null;
let unavailable = false;

function clickBuffer(): { context: AudioContext; buffer: AudioBuffer } | null {
  if (made || unavailable) return made;
  try {
    const context = new AudioContext();
    const length = Math.round(clickSeconds * context.sampleRate);
    const buffer = context.createBuffer(1, length, context.sampleRate);
    const samples = buffer.getChannelData(0);
    for (let index = 0; index < length; index++) samples[index] = clickSample(index / context.sampleRate, Math.random() * 2 - 1);
    made = { context, buffer };
  } catch {
    // No audio output here: the preview plays on without clicks.
    unavailable = true;
  }
  return made;
}

export function playClick(): void {
  const click = clickBuffer();
  if (!click) return;
  if (click.context.state === "suspended") void click.context.resume().catch(() => undefined);
  const source = click.context.createBufferSource();
  source.buffer = click.buffer;
  source.connect(click.context.destination);
  source.start();
}
