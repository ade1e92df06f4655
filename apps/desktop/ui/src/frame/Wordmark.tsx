import { strings } from "../strings";

// The product's name in lower case, its fourth letter drawn as a dot in the brand colour. Read
// out as one image named "Pellix".
export function Wordmark({ className }: { className?: string }) {
  const name = strings.appName.toLowerCase();
  return (
    <span role="img" aria-label={strings.appName} className={`inline-flex items-baseline font-semibold tracking-tight ${className ?? ""}`}>
      <span aria-hidden>{name.slice(0, 3)}</span>
      <span aria-hidden data-wordmark-dot className="inline-block h-[0.52em] w-[0.52em] rounded-full bg-brand-dot" style={{ margin: "0 0.03em" }} />
      <span aria-hidden>{name.slice(4)}</span>
    </span>
  );
}
