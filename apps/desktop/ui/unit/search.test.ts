// The library search: one search per burst of typing, and no answer older than the newest asked.

import { afterEach, beforeEach, expect, test, vi } from "vitest";

import { deferred, loadLayer, settle, type Layer } from "./backEnd";

let layer: Layer;
const hit = (title: string) => ({ recording: { id: title, title }, snippet: null });

beforeEach(async () => {
  layer = await loadLayer();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

test("five keys within 150 ms of each other send one search, with the full text", async () => {
  const search = layer.stores.librarySearchStore;
  for (const text of ["d", "de", "dem", "demo", "demo!"]) {
    search.getState().setQuery(text);
    expect(search.getState().query).toBe(text);
    await vi.advanceTimersByTimeAsync(149);
  }
  expect(layer.callsOf("search_recordings")).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  await settle();
  expect(layer.callsOf("search_recordings")).toEqual([{ query: "demo!" }]);
});

test("an answer older than the newest search asked is dropped", async () => {
  const slow = deferred<unknown>();
  const answers = [slow.promise, Promise.resolve([hit("new")])];
  layer.answer("search_recordings", () => answers.shift());
  const search = layer.stores.librarySearchStore.getState();
  const first = search.refresh();
  const second = search.refresh();
  await second;
  expect(layer.stores.librarySearchStore.getState()).toMatchObject({ hits: [hit("new")], loading: false });
  slow.resolve([hit("old")]);
  await first;
  expect(layer.stores.librarySearchStore.getState()).toMatchObject({ hits: [hit("new")], loading: false, error: null });
});

test("a failed search keeps the list on screen and shows the message; the next success clears it", async () => {
  layer.answer("search_recordings", () => [hit("kept")]);
  await layer.stores.librarySearchStore.getState().refresh();
  layer.answer("search_recordings", () => {
    throw { message: "storage error: database is locked" };
  });
  await layer.stores.librarySearchStore.getState().refresh();
  expect(layer.stores.librarySearchStore.getState()).toMatchObject({
    hits: [hit("kept")], error: "storage error: database is locked", loading: false,
  });
  layer.answer("search_recordings", () => []);
  await layer.stores.librarySearchStore.getState().refresh();
  expect(layer.stores.librarySearchStore.getState()).toMatchObject({ hits: [], error: null });
});
