import { FolderOpen, Import, Loader2, Search, Video } from "lucide-react";
import { useEffect, useState } from "react";

import { Button, focusRing } from "../../components/Button";
import { classes } from "../../components/classes";
import { PageHeader } from "../../components/PageHeader";
import { commands, onDragDrop } from "../../ipc";
import { librarySearchStore } from "../../stores";
import { importDropped, importStore, importVideo } from "./importing";
import { isSearching, subtitle } from "./library";
import { LibraryGrid } from "./LibraryGrid";
import { texts } from "./texts";

// Follows files dragged over the window while the page is shown.
function useDropOverlay(): boolean {
  const [over, setOver] = useState(false);
  useEffect(() => {
    let shown = true;
    let stop: (() => void) | null = null;
    void onDragDrop((drop) => {
      if (drop.type === "enter" || drop.type === "over") setOver(true);
      else setOver(false);
      if (drop.type === "drop") importDropped(drop.paths);
    }).then((unlisten) => {
      if (shown) stop = unlisten;
      else unlisten();
    });
    return () => {
      shown = false;
      stop?.();
    };
  }, []);
  return over;
}

function SearchField() {
  const query = librarySearchStore((state) => state.query);
  const setQuery = librarySearchStore((state) => state.setQuery);
  return (
    <label className="relative block">
      <Search size={16} aria-hidden className="pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 text-muted" />
      <input
        type="search"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        placeholder={texts.searchPlaceholder}
        aria-label={texts.searchPlaceholder}
        className={classes("h-9 w-64 rounded-lg border border-border bg-surface pl-9 pr-3 text-sm", focusRing)}
      />
    </label>
  );
}

function EmptyState({ searching }: { searching: boolean }) {
  return (
    <div data-library-empty className="flex flex-col items-center justify-center rounded-xl border border-dashed border-border py-20 text-center">
      <Video size={32} className="text-muted" aria-hidden />
      <p className="mt-3 text-sm font-medium">{searching ? texts.nothingMatches : texts.noRecordingsYet}</p>
      <p className="mt-1 text-sm text-muted">{searching ? texts.tryOtherWords : texts.recordingsWillAppear}</p>
    </div>
  );
}

export function LibraryPage() {
  const hits = librarySearchStore((state) => state.hits);
  const query = librarySearchStore((state) => state.query);
  const error = librarySearchStore((state) => state.error);
  const answered = librarySearchStore((state) => state.answered);
  const importing = importStore((state) => state.importing);
  const over = useDropOverlay();

  const actions = (
    <>
      <SearchField />
      <Button title={texts.importTooltip} disabled={importing} onClick={() => void importVideo(null)}>
        {importing ? <Loader2 size={16} className="animate-spin" aria-hidden /> : <Import size={16} aria-hidden />}
        {texts.importVideo}
      </Button>
      <Button onClick={() => void commands.openRecordingsFolder().catch(() => undefined)}>
        <FolderOpen size={16} aria-hidden />
        {texts.openFolder}
      </Button>
    </>
  );

  return (
    <div data-page="library">
      <PageHeader title={texts.title} subtitle={subtitle(hits.length, query)} actions={actions} />
      {over && (
        <div data-drop-overlay className="pointer-events-none fixed inset-4 z-40 flex items-center justify-center rounded-xl border-2 border-dashed border-accent bg-accent/10">
          <p className="font-medium text-accent">{texts.dropHere}</p>
        </div>
      )}
      <div className="px-8 pb-10">
        {error !== null && <p role="alert" className="mb-4 text-sm text-record">{error}</p>}
        {hits.length === 0
          ? (answered ? <EmptyState searching={isSearching(query)} /> : null)
          : <LibraryGrid hits={hits} />}
      </div>
    </div>
  );
}
