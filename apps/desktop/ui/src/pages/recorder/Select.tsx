import { focusRing } from "../../components/Button";
import { classes } from "../../components/classes";

export interface SelectOption {
  value: string;
  label: string;
}

export interface SelectProps {
  label: string;
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  className?: string;
}

// The page's drop-downs: 32 px high, at least 224 px wide. Labels are other programs' names and
// stay text.
export function Select({ label, value, options, onChange, className }: SelectProps) {
  return (
    <select
      aria-label={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className={classes("h-8 min-w-[224px] rounded-lg border border-border bg-surface px-2 text-sm", focusRing, className)}
    >
      {options.map((option) => <option key={option.value} value={option.value}>{option.label}</option>)}
    </select>
  );
}
