// The main window's toasts: info toasts go after 4 s, error toasts after 8 s, each on its own
// timer, or at once by their dismiss button.

import { create } from "zustand";

export type ToastTone = "info" | "error";

export interface Toast {
  id: number;
  tone: ToastTone;
  message: string;
}

interface ToastState {
  toasts: Toast[];
  show(message: string, tone?: ToastTone): void;
  dismiss(id: number): void;
}

export const toastLifetimeMs: Record<ToastTone, number> = { info: 4000, error: 8000 };

let nextId = 1;

export const toastStore = create<ToastState>()((set, get) => ({
  toasts: [],
  show(message, tone = "info") {
    const id = nextId++;
    set({ toasts: [...get().toasts, { id, tone, message }] });
    setTimeout(() => get().dismiss(id), toastLifetimeMs[tone]);
  },
  dismiss(id) {
    const toasts = get().toasts;
    if (toasts.some((toast) => toast.id === id)) set({ toasts: toasts.filter((toast) => toast.id !== id) });
  },
}));

/** An error toast with `message`, for the actions whose failures show that way. */
export function showError(message: string) {
  toastStore.getState().show(message, "error");
}
