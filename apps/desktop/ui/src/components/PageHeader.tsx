import type { ReactNode } from "react";

export interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
}

// A page's title row; pressing on it (off its controls) moves the window.
export function PageHeader({ title, subtitle, actions }: PageHeaderProps) {
  return (
    <header data-pellix-drag-region className="flex items-end justify-between gap-4 px-8 pb-6 pt-10">
      <div className="min-w-0">
        <h1 className="text-2xl font-semibold tracking-tight">{title}</h1>
        {subtitle !== undefined && <p className="mt-1 text-sm text-muted">{subtitle}</p>}
      </div>
      {actions !== undefined && <div className="flex shrink-0 items-center gap-2">{actions}</div>}
    </header>
  );
}
