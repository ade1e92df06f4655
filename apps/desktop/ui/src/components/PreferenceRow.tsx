import type { ReactNode } from "react";

export interface PreferenceRowProps {
  title: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
}

// One row of a settings card: what it is on the left, its control on the right; a rule parts it
// from the row before.
export function PreferenceRow({ title, description, children }: PreferenceRowProps) {
  return (
    <div className="flex items-center justify-between gap-6 border-t border-border px-5 py-3.5 first:border-t-0">
      <div className="min-w-0">
        <p className="text-sm">{title}</p>
        {description !== undefined && <p className="mt-0.5 text-xs text-muted">{description}</p>}
      </div>
      {children !== undefined && <div className="flex shrink-0 items-center gap-2">{children}</div>}
    </div>
  );
}
