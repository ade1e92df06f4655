// The main window's toasts, bottom right, oldest at the top. Only the toasts take the pointer.

import { X } from "lucide-react";

import { strings } from "../strings";
import { toastStore } from "./toasts";

export function ToastStack() {
  const toasts = toastStore((state) => state.toasts);
  const dismiss = toastStore((state) => state.dismiss);
  return (
    <div className="pointer-events-none fixed bottom-4 right-4 z-50 flex w-80 flex-col gap-2">
      {toasts.map((toast) => (
        <div
          key={toast.id}
          role="status"
          data-tone={toast.tone}
          className={`pointer-events-auto flex items-start gap-2 rounded-lg border bg-panel px-3 py-2 text-sm shadow-lg ${
            toast.tone === "error" ? "border-record text-record" : "border-border text-fg"
          }`}
        >
          <span className="min-w-0 flex-1 break-words">{toast.message}</span>
          <button
            type="button"
            aria-label={strings.dismiss}
            onClick={() => dismiss(toast.id)}
            className="shrink-0 rounded p-0.5 text-muted hover:text-fg focus-visible:outline focus-visible:outline-2 focus-visible:outline-accent"
          >
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      ))}
    </div>
  );
}
