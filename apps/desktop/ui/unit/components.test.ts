// The shared components: how durations, times and snippets read, what a recording's card shows
// and what its trash button sends.

import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, describe, expect, test } from "vitest";

import { setTransport, type RecordingMeta } from "../src/ipc";
import { formatDateTime, formatDuration } from "../src/components/format";
import { deleteRecordingAsked, RecordingCard } from "../src/components/RecordingCard";
import { snippetPieces, SnippetText } from "../src/components/SnippetText";

describe("formatDuration", () => {
  test.each([
    [0, "0:00"],
    [59_600, "1:00"],
    [65_000, "1:05"],
    [3_725_000, "1:02:05"],
    [600_000, "10:00"],
    [-5, "0:00"],
    [Number.NaN, "0:00"],
  ])("%d ms reads %s", (milliseconds, text) => {
    expect(formatDuration(milliseconds)).toBe(text);
  });
});

test("formatDateTime shows a date and a time, and a text that is no time as it came", () => {
  const shown = formatDateTime("2026-03-04T05:06:00Z");
  expect(shown).toMatch(/2026/);
  expect(shown).not.toBe("2026-03-04T05:06:00Z");
  expect(formatDateTime("yesterday")).toBe("yesterday");
});

describe("SnippetText", () => {
  test.each([
    ["plain text", "said nothing special", [["said nothing special", false]]],
    ["a match first", "\u0001hello\u0002 world", [["hello", true], [" world", false]]],
    ["two matches", "a \u0001b\u0002 c \u0001d\u0002", [["a ", false], ["b", true], [" c ", false], ["d", true]]],
    ["a match left open", "a \u0001b", [["a ", false], ["b", true]]],
  ])("%s", (_, text, pieces) => {
    expect(snippetPieces(text).map((piece) => [piece.text, piece.match])).toEqual(pieces);
  });

  test("marks are drawn as marks and text from outside stays text", () => {
    const html = renderToStaticMarkup(createElement(SnippetText, { text: "\u0001<img src=x onerror=alert(1)>\u0002 said" }));
    expect(html).toMatch(/^<p[^>]*><mark[^>]*>&lt;img src=x onerror=alert\(1\)&gt;<\/mark><span> said<\/span><\/p>$/);
  });
});

const recording = (kind: RecordingMeta["kind"]): RecordingMeta => ({
  id: "0b0e6c7e-6f55-4f0b-9d43-3c0d4c3b1f10", title: "Demo", kind, createdAt: "2026-03-04T05:06:00Z",
  durationMs: 65_000, bundlePath: "/home/u/Videos/Pellix/Demo.pellix",
});

describe("RecordingCard", () => {
  test.each([
    ["call", "phone", false],
    ["screen", null, true],
  ] as const)("a %s recording shows %s", (kind, icon, thumbnail) => {
    const html = renderToStaticMarkup(createElement(RecordingCard, { recording: recording(kind) }));
    expect(html.includes("thumbnail.jpg")).toBe(thumbnail);
    expect(html.includes('data-icon="phone"')).toBe(icon === "phone");
    expect(html).toContain('aria-label="Open Demo"');
    expect(html).toContain(">1:05<");
  });

  test("a title from outside is shown as typed, never as markup", () => {
    const title = "<img src=x onerror=alert(1)>";
    const html = renderToStaticMarkup(createElement(RecordingCard, { recording: { ...recording("screen"), title } }));
    expect(html).not.toContain("<img src=x");
    expect(html).toContain(">&lt;img src=x onerror=alert(1)&gt;<");
    expect(html).toContain('aria-label="Open &lt;img src=x onerror=alert(1)&gt;"');
  });
});

describe("moving a recording to the trash", () => {
  const calls: [string, unknown][] = [];
  setTransport((command, args) => {
    calls.push([command, args]);
    return Promise.resolve(null);
  });
  afterEach(() => { calls.length = 0; });

  test("asks with the title as typed, and a no calls nothing", async () => {
    const asked: string[] = [];
    await deleteRecordingAsked({ ...recording("screen"), title: 'My "<b>" talk' }, (text) => { asked.push(text); return false; });
    expect(asked).toEqual(['Move "My "<b>" talk" to the Trash?']);
    expect(calls).toEqual([]);
  });

  test("a yes moves that recording", async () => {
    await deleteRecordingAsked(recording("screen"), () => true);
    expect(calls).toEqual([["delete_recording", { id: recording("screen").id }]]);
  });
});
