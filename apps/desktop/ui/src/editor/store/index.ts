// The editor's stores and the arithmetic its views share.

export * from "./editorStore";
export * from "./editorUiStore";
export * from "./timeline";
export { wholeMs } from "./rounding";
