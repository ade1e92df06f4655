// Toasts: ids per window, 4 s for info and 8 s for errors on each toast's own timer, Dismiss.

import { afterEach, beforeEach, expect, test, vi } from "vitest";

import { loadLayer, type Layer } from "./backEnd";

let layer: Layer;
const toasts = () => layer.stores.toastStore.getState().toasts.map((toast) => toast.message);

beforeEach(async () => {
  layer = await loadLayer();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

test("an info toast lasts 4 s, an error toast 8 s; ids count from 1", () => {
  const { show } = layer.stores.toastStore.getState();
  show("saved");
  show("broken", "error");
  expect(layer.stores.toastStore.getState().toasts).toEqual([
    { id: 1, tone: "info", message: "saved" }, { id: 2, tone: "error", message: "broken" }]);
  vi.advanceTimersByTime(3999);
  expect(toasts()).toEqual(["saved", "broken"]);
  vi.advanceTimersByTime(1);
  expect(toasts()).toEqual(["broken"]);
  vi.advanceTimersByTime(3999);
  expect(toasts()).toEqual(["broken"]);
  vi.advanceTimersByTime(1);
  expect(toasts()).toEqual([]);
});

test("two error toasts a second apart go 8 s after each one's start; dismissing one leaves the other's timer", () => {
  const { show, dismiss } = layer.stores.toastStore.getState();
  show("first", "error");
  vi.advanceTimersByTime(1000);
  show("second", "error");
  vi.advanceTimersByTime(6999);
  expect(toasts()).toEqual(["first", "second"]);
  vi.advanceTimersByTime(1);
  expect(toasts()).toEqual(["second"]);
  show("third", "error");
  dismiss(2);
  expect(toasts()).toEqual(["third"]);
  dismiss(2); // gone already: nothing
  vi.advanceTimersByTime(7999);
  expect(toasts()).toEqual(["third"]);
  vi.advanceTimersByTime(1);
  expect(toasts()).toEqual([]);
});
