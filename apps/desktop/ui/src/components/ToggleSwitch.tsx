import { focusRing } from "./Button";
import { classes } from "./classes";

export interface ToggleSwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
  label: string;
}

// An on/off switch; a press reports the opposite of what it shows.
export function ToggleSwitch({ checked, onChange, disabled = false, label }: ToggleSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
      className={classes(
        "relative inline-flex h-5 w-9 shrink-0 rounded-full transition-colors disabled:opacity-45",
        checked ? "bg-accent" : "bg-surface-2 ring-1 ring-inset ring-border", focusRing)}
    >
      <span
        aria-hidden
        className={classes("absolute left-0.5 top-0.5 h-4 w-4 rounded-full bg-white shadow transition-transform",
          checked && "translate-x-4")}
      />
    </button>
  );
}
