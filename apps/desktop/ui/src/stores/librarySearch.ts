// The library page's search. Typing waits 150 ms after the last key before one search goes out;
// an answer to a search older than the newest one asked is dropped, so a slow earlier search (or
// a refresh after a library change) never replaces a newer list.

import { create } from "zustand";

import { commands, type SearchHit } from "../ipc";

export const searchDelayMs = 150;

interface LibrarySearchState {
  hits: SearchHit[];
  query: string;
  loading: boolean;
  // Whether any search has answered yet, so that an empty list means "none" rather than "not yet".
  answered: boolean;
  error: string | null;
  setQuery(text: string): void;
  refresh(): Promise<void>;
}

let timer: ReturnType<typeof setTimeout> | null = null;
let newest = 0;

export const librarySearchStore = create<LibrarySearchState>()((set, get) => ({
  hits: [],
  query: "",
  loading: false,
  answered: false,
  error: null,
  setQuery(text) {
    set({ query: text });
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      void get().refresh();
    }, searchDelayMs);
  },
  async refresh() {
    const asked = ++newest;
    set({ loading: true });
    let result;
    try {
      result = await commands.searchRecordings(get().query);
    } catch (error) {
      result = { status: "error" as const, error: { message: error instanceof Error ? error.message : String(error) } };
    }
    if (asked !== newest) return;
    if (result.status === "ok") set({ hits: result.data, error: null, loading: false, answered: true });
    else set({ error: result.error.message, loading: false, answered: true });
  },
}));
