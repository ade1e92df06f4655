import { focusRing } from "../components/Button";
import { classes } from "../components/classes";
import { routeStore } from "../stores";
import { strings } from "../strings";
import { isCurrent, navItems } from "./navigation";
import { Wordmark } from "./Wordmark";

export function Sidebar() {
  const route = routeStore((state) => state.route);
  const navigate = routeStore((state) => state.navigate);
  return (
    <aside className="flex w-[208px] shrink-0 flex-col border-r border-border bg-surface-2/60">
      <div data-pellix-drag-region className="h-[52px] shrink-0" />
      <div className="px-4 pb-4 text-[18px]">
        <Wordmark />
      </div>
      <nav className="flex flex-col gap-[2px] px-2">
        {navItems.map((item) => {
          const current = isCurrent(item, route);
          return (
            <button
              key={item.route}
              type="button"
              aria-current={current ? "page" : undefined}
              onClick={() => navigate(item.route)}
              className={classes(
                "flex h-9 items-center gap-2.5 rounded-lg px-3 text-sm transition-colors", focusRing,
                current ? "bg-accent/[0.12] font-medium text-accent" : "text-muted hover:bg-surface-2 hover:text-fg")}
            >
              {item.icon}
              <span>{item.label}</span>
            </button>
          );
        })}
      </nav>
      <p className="mt-auto px-4 pb-4 text-[11px] text-muted">{strings.localOnlyNote}</p>
    </aside>
  );
}
