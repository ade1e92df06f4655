// The console mark "pellix: main frame drawn N ms after navigation", once per page: the main
// window's first frame past its blank start area has reached the screen (the frame after the one
// it was committed in). Start-up benches and the shell's log time the start by it.

export const frameDrawnMark = "pellix: main frame drawn";

let marked = false;

export function markFrameDrawn() {
  if (marked) return;
  marked = true;
  requestAnimationFrame(() => requestAnimationFrame(() => console.timeStamp?.(`${frameDrawnMark} ${Math.round(performance.now())} ms after navigation`)));
}
