import { useLayoutEffect } from "react";

// The auxiliary windows float over the desktop: only what their page draws is to be seen.
export function makeBackgroundTransparent(root: Document = document) {
  root.documentElement.style.background = "transparent";
  root.body.style.background = "transparent";
}

// Before the first paint, so the window never shows the theme's surface first.
export function useTransparentBackground() {
  useLayoutEffect(() => makeBackgroundTransparent(), []);
}
