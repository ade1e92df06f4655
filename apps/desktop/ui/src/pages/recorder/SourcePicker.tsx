import { AppWindow, Crop, Monitor, PhoneCall, Smartphone, type LucideIcon } from "lucide-react";

import { focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import { recorderStore, type SourceType } from "../../stores";
import { sourceOptions } from "./choices";

const icons: Record<SourceType, LucideIcon> = {
  display: Monitor,
  window: AppWindow,
  area: Crop,
  device: Smartphone,
  call: PhoneCall,
};

export function SourcePicker() {
  const chosen = recorderStore((state) => state.sourceType);
  const choose = recorderStore((state) => state.setSourceType);
  return (
    <div role="group" aria-label="Source" className="grid grid-cols-5 gap-3">
      {sourceOptions.map((option) => {
        const Icon = icons[option.type];
        const pressed = option.type === chosen;
        return (
          <button
            key={option.type}
            type="button"
            aria-pressed={pressed}
            data-source={option.type}
            onClick={() => choose(option.type)}
            className={classes(
              "flex flex-col items-start gap-2 rounded-xl border p-3.5 text-left transition-colors", focusRing,
              pressed ? "border-accent bg-accent/[0.08]" : "border-border bg-panel hover:border-muted/50")}
          >
            <Icon size={20} className={pressed ? "text-accent" : "text-muted"} aria-hidden />
            <span>
              <span className="block text-sm font-medium">{option.label}</span>
              <span className="block text-xs text-muted">{option.hint}</span>
            </span>
          </button>
        );
      })}
    </div>
  );
}
