// The library's cards in columns at least 220 px wide, 16 px apart. Only the rows near the view
// are in the document: the grid's full height is kept by its box, and each row sits at its place.
// The page area is what scrolls, so its position survives the list being refreshed.

import { memo, useCallback, useLayoutEffect, useRef, useState } from "react";

import { RecordingCard } from "../../components/RecordingCard";
import type { SearchHit } from "../../ipc";
import { cardGap, gridColumns, visibleRows } from "./library";

// Room under the picture for the title, date and two lines of snippet; raised to what the rows
// really measure once they are drawn.
const detailsHeight = 104;

function scrollParent(element: HTMLElement): HTMLElement | null {
  return element.closest<HTMLElement>("[data-page-area]");
}

interface GridRowProps {
  hits: SearchHit[];
  row: number;
  columns: number;
  top: number;
  measureRow: (row: HTMLDivElement | null) => void;
}

// One row of cards; drawn again only when its cards or its place change, not at every scroll.
const GridRow = memo(function GridRow({ hits, row, columns, top, measureRow }: GridRowProps) {
  return (
    <div
      ref={measureRow}
      data-grid-row={row}
      className="absolute left-0 right-0 grid items-start"
      style={{ top, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, columnGap: cardGap }}
    >
      {hits.slice(row * columns, (row + 1) * columns).map((hit) =>
        <RecordingCard key={hit.recording.id} recording={hit.recording} snippet={hit.snippet} />)}
    </div>
  );
});

export function LibraryGrid({ hits }: { hits: SearchHit[] }) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const [view, setView] = useState({ scrollTop: 0, viewHeight: 800, gridTop: 0 });
  // The tallest card drawn, for the width it was drawn at.
  const [measured, setMeasured] = useState({ width: 0, height: 0 });

  const columns = gridColumns(width);
  const cardWidth = width > 0 ? (width - cardGap * (columns - 1)) / columns : 220;
  const rowHeight = Math.max(Math.ceil((cardWidth * 9) / 16) + detailsHeight, measured.width === width ? measured.height : 0);
  const rowCount = Math.ceil(hits.length / columns);

  const follow = useCallback(() => {
    const element = box.current;
    const parent = element ? scrollParent(element) : null;
    if (!element || !parent) return;
    const gridTop = element.getBoundingClientRect().top - parent.getBoundingClientRect().top + parent.scrollTop;
    setView((last) => (last.scrollTop === parent.scrollTop && last.viewHeight === parent.clientHeight && last.gridTop === gridTop
      ? last : { scrollTop: parent.scrollTop, viewHeight: parent.clientHeight, gridTop }));
  }, []);

  useLayoutEffect(() => {
    const element = box.current;
    const parent = element ? scrollParent(element) : null;
    if (!element) return;
    const sized = new ResizeObserver(() => {
      setWidth(element.clientWidth);
      follow();
    });
    sized.observe(element);
    if (parent) sized.observe(parent);
    setWidth(element.clientWidth);
    follow();
    parent?.addEventListener("scroll", follow, { passive: true });
    return () => {
      sized.disconnect();
      parent?.removeEventListener("scroll", follow);
    };
  }, [follow]);

  const [first, end] = visibleRows({ ...view, rowHeight, rowCount });

  // A row taller than the estimate (a long snippet, a larger font) sets the height of all.
  const measureRow = useCallback((row: HTMLDivElement | null) => {
    if (!row) return;
    const tallest = Math.max(0, ...Array.from(row.children, (card) => (card as HTMLElement).offsetHeight));
    const drawnAt = box.current?.clientWidth ?? 0;
    setMeasured((last) => {
      if (last.width !== drawnAt) return { width: drawnAt, height: tallest };
      return tallest > last.height ? { width: drawnAt, height: tallest } : last;
    });
  }, []);

  const rows = [];
  for (let row = first; row < end; row++)
    rows.push(<GridRow key={row} hits={hits} row={row} columns={columns} top={row * (rowHeight + cardGap)} measureRow={measureRow} />);

  return (
    <div
      ref={box}
      data-library-grid
      className="relative"
      style={{ height: rowCount > 0 ? rowCount * rowHeight + (rowCount - 1) * cardGap : 0 }}
    >
      {rows}
    </div>
  );
}
