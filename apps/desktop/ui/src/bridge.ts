// Kept for the modules that call the shell's own commands directly.
export { invoke } from "./ipc/transport";
