// The small controls every inspector tab is built from. Each reports what the user did and
// keeps no state of its own: the document holds every value.

import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

import { focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import { withinRange, type ValueFormat } from "./formats";

export interface SliderRowProps {
  label: string;
  value: number | null | undefined;
  min: number;
  max: number;
  step: number;
  format: ValueFormat;
  onChange(value: number): void;
  disabled?: boolean;
  /** The document field the slider writes, for the tests that read it back. */
  field?: string;
}

/**
 * A label and the formatted value above a range input. A value outside the range shows at the
 * range's end and is left as stored until the slider moves; arrow keys step a focused slider.
 */
export function SliderRow({ label, value, min, max, step, format, onChange, disabled = false, field }: SliderRowProps) {
  const shown = withinRange(value, min, max);
  return (
    <div data-field={field} className={classes("py-1.5", disabled && "opacity-45")}>
      <div className="flex items-center justify-between gap-2 text-xs">
        <span>{label}</span>
        <span data-value className="font-mono tabular-nums text-muted">{format(shown)}</span>
      </div>
      <input type="range" aria-label={label} min={min} max={max} step={step} value={shown} disabled={disabled}
        onChange={(event) => {
          const next = event.currentTarget.valueAsNumber;
          if (Number.isFinite(next)) onChange(next);
        }}
        className={classes("mt-1 block w-full accent-accent disabled:cursor-default", focusRing)} />
    </div>
  );
}

export interface Choice<T extends string> {
  value: T;
  label: ReactNode;
  /** The tooltip; also the accessible name when the label is only a glyph. */
  title?: string;
  disabled?: boolean;
}

export interface SegmentedChoiceProps<T extends string> {
  options: readonly Choice<T>[];
  value: T | null | undefined;
  onChange(value: T): void;
  /** The group's accessible name. */
  label?: string;
  columns?: number;
  field?: string;
}

/** Equally wide buttons, one per option; the chosen one in the accent colour. */
export function SegmentedChoice<T extends string>({ options, value, onChange, label, columns, field }: SegmentedChoiceProps<T>) {
  return (
    <div role="group" aria-label={label} data-field={field}
      className="grid gap-1 rounded-lg bg-surface-2 p-0.5"
      style={{ gridTemplateColumns: `repeat(${columns ?? options.length}, minmax(0, 1fr))` }}>
      {options.map((option) => {
        const chosen = option.value === value;
        return (
          <button key={option.value} type="button" title={option.title} aria-pressed={chosen} disabled={option.disabled}
            data-choice={option.value} onClick={() => onChange(option.value)}
            className={classes(
              "min-h-[1.75rem] min-w-0 rounded-md px-1 py-1 text-xs font-medium leading-tight transition-colors disabled:pointer-events-none disabled:opacity-40",
              chosen ? "bg-accent text-accent-fg" : "text-fg hover:bg-border", focusRing)}>
            {option.label}
          </button>
        );
      })}
    </div>
  );
}

/** A label on the left and its control on the right. */
export function SettingRow({ label, children, field }: { label: ReactNode; children: ReactNode; field?: string }) {
  return (
    <div data-field={field} className="flex min-h-[2rem] items-center justify-between gap-3 py-1 text-xs">
      <span className="min-w-0">{label}</span>
      <div className="flex shrink-0 items-center gap-2">{children}</div>
    </div>
  );
}

/** A small heading over a group of controls, with space above it unless it comes first. */
export function SectionHeading({ children }: { children: ReactNode }) {
  return <h3 className="mb-2 mt-5 text-xs font-semibold text-muted first:mt-0">{children}</h3>;
}

/** Shown in place of a tab's controls when there is nothing to edit. */
export function EmptyNote({ icon: Icon, children }: { icon: LucideIcon; children: ReactNode }) {
  return (
    <div data-empty-note className="flex flex-col items-center gap-2 px-2 py-6 text-center text-xs text-muted">
      <Icon size={20} aria-hidden />
      <p>{children}</p>
    </div>
  );
}
