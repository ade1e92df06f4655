// The areas a reel's own buttons and texts cover, laid over a vertical preview; the pointer
// passes through to the canvas.

export type ReelGuide = "off" | "instagram" | "tiktok";

export const reelGuides = {
  instagram: { label: "Instagram Reels", top: 0.09, bottom: 0.2, right: 0.15 },
  tiktok: { label: "TikTok", top: 0.08, bottom: 0.23, right: 0.16 },
} as const;

const band = "absolute flex items-center justify-center text-center";
const bandStyle = { background: "rgba(0,0,0,0.45)", color: "rgba(255,255,255,0.85)", fontSize: "10px" } as const;

export function SafeZoneGuides({ guide }: { guide: Exclude<ReelGuide, "off"> }) {
  const g = reelGuides[guide];
  const pct = (v: number) => `${v * 100}%`;
  return (
    <div className="pointer-events-none absolute inset-0" data-safe-zone={guide}>
      <div className={band} style={{ ...bandStyle, left: 0, right: 0, top: 0, height: pct(g.top) }}>
        {`${g.label}: top bar`}
      </div>
      <div className={band} style={{ ...bandStyle, left: 0, right: 0, bottom: 0, height: pct(g.bottom) }}>
        Caption, account name and music
      </div>
      <div className={band} style={{ ...bandStyle, right: 0, top: pct(g.top), bottom: pct(g.bottom), width: pct(g.right) }}>
        Like, comment, share
      </div>
      <div
        className="absolute"
        style={{ left: "4%", right: pct(g.right), top: pct(g.top), bottom: pct(g.bottom), border: "1px dashed rgba(255,255,255,0.7)" }}
      />
    </div>
  );
}
