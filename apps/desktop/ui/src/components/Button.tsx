import type { ButtonHTMLAttributes } from "react";

import { classes } from "./classes";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "record";
export type ButtonSize = "sm" | "md" | "lg";

const looks: Record<ButtonVariant, string> = {
  primary: "bg-accent text-accent-fg hover:brightness-110",
  secondary: "bg-surface-2 text-fg hover:bg-border",
  ghost: "bg-transparent text-muted hover:bg-surface-2 hover:text-fg",
  record: "bg-record text-white hover:brightness-110",
};

const sizes: Record<ButtonSize, string> = {
  sm: "h-7 px-2.5 text-xs",
  md: "h-9 px-3.5 text-sm",
  lg: "h-12 px-6 text-base",
};

// The ring shows for keyboard focus only, so a click leaves none.
export const focusRing = "focus:outline-none focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-offset-2 focus-visible:ring-offset-surface";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

export function Button({ variant = "secondary", size = "md", className, type = "button", ...rest }: ButtonProps) {
  return (
    <button
      type={type}
      className={classes(
        "inline-flex shrink-0 items-center justify-center gap-2 rounded-lg font-medium transition-colors",
        "disabled:pointer-events-none disabled:opacity-45",
        focusRing, looks[variant], sizes[size], className)}
      {...rest}
    />
  );
}
