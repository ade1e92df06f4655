// The command menu's commands, built from the editor's state at the moment the menu asks, and
// the search that picks among them.

import { commands, unwrap, type EditorProject, type MaskKind } from "../../ipc";
import { toastStore, transcriptStore } from "../../stores";
import { strings } from "../../strings";
import { exportSheet } from "../exportSheet";
import {
  cutRanges, editorStore, editorUiStore, fillerRanges, isFillerWord, wholeMs, wordKept, type InspectorTab,
} from "../store";

export type MenuGroup = keyof typeof strings.menuGroups;

export interface MenuCommand {
  label: string;
  group: MenuGroup;
  hint?: string;
  run(): void | Promise<void>;
}

const info = (message: string) => toastStore.getState().show(message, "info");
const typingSpeed = 4;
const silenceMs = 1500;
const maskMs = 3000;
const smallestSavingMs = 500;

/** The short message of the automatic edits, from the output durations before and after. */
export function shorterMessage(beforeMs: number, afterMs: number): string {
  const saved = beforeMs - afterMs;
  return saved < smallestSavingMs ? strings.nothingToChange : strings.secondsShorter(saved);
}

/** Cuts the transcript's filler words out of the kept parts. */
export async function removeFillerWords() {
  const id = editorStore.getState().id;
  if (id === null) return;
  await transcriptStore.getState().load(id);
  const transcript = transcriptStore.getState().recordingId === id ? transcriptStore.getState().transcript : null;
  if (!transcript) return info(strings.transcribeFirst);
  const words = transcript.segments.flatMap((segment) => segment.words ?? []);
  const ranges = fillerRanges(words);
  const project = editorStore.getState().project;
  if (project === null || editorStore.getState().id !== id) return;
  // Only the filler words still in the video are counted: those already cut are not removed again.
  const kept = words.filter((word) => isFillerWord(word.text) && wordKept(project.segments, word));
  if (kept.length === 0) return info(strings.noFillerWords);
  if (editorStore.getState().update((draft) => { draft.segments = cutRanges(draft.segments, ranges); })) {
    info(strings.removedFillers(kept.length));
  }
}

/** Adds a mask of `kind` at the playhead and shows the edit tab; answers whether it was added. */
export function addMaskAtPlayhead(kind: MaskKind): boolean {
  const { currentMs, recording } = editorStore.getState();
  const startMs = wholeMs(currentMs);
  if (startMs === null) return false;
  const endMs = recording ? Math.min(recording.durationMs, startMs + maskMs) : startMs + maskMs;
  const added = editorStore.getState().update((project) => {
    project.masks = [...(project.masks ?? []), { kind, startMs, endMs, rect: { x: 0.35, y: 0.35, w: 0.3, h: 0.3 } }];
  });
  editorUiStore.getState().setInspectorTab("edit");
  return added;
}

interface Switch {
  name: string;
  read(project: EditorProject): boolean | undefined;
  write(project: EditorProject, on: boolean): void;
}

const names = strings.switchNames;
const switches: Switch[] = [
  { name: names.clickSounds, read: (p) => p.style.cursor?.clickSound, write: (p, on) => { p.style.cursor.clickSound = on; } },
  { name: names.cursorLoop, read: (p) => p.style.cursor?.loopPosition, write: (p, on) => { p.style.cursor.loopPosition = on; } },
  { name: names.motionBlur, read: (p) => p.style.cursor?.motionBlur, write: (p, on) => { p.style.cursor.motionBlur = on; } },
  { name: names.voiceMode, read: (p) => p.audio?.voiceMode, write: (p, on) => { p.audio.voiceMode = on; } },
  { name: names.faceTracking, read: (p) => p.style.camera?.followFace, write: (p, on) => { p.style.camera.followFace = on; } },
  { name: names.phoneFrame, read: (p) => p.style.deviceFrame, write: (p, on) => { p.style.deviceFrame = on; } },
];

const panels: InspectorTab[] = ["style", "cursor", "camera", "zoom", "edit", "audio"];
const looks = ["macos", "dot", "outline"] as const;

/** The menu's commands, in their order, for the editor's state now. */
export function menuCommands(): MenuCommand[] {
  const editor = editorStore.getState();
  const ui = editorUiStore.getState();
  const project = editor.project;
  const segmentsEdit = (command: "speedUpTyping" | "removeSilences") => () => editor.autoEdit(
    async (id, segments) => unwrap(command === "speedUpTyping"
      ? await commands.speedUpTyping(id, segments, typingSpeed)
      : await commands.removeSilences(id, segments, silenceMs)),
    shorterMessage);
  const list: MenuCommand[] = [
    { label: editor.playing ? strings.pause : strings.play, group: "playback", hint: strings.spaceKey,
      run: () => editorStore.getState().setPlaying(!editorStore.getState().playing) },
    { label: strings.splitAtPlayhead, group: "edit", hint: strings.splitKey, run: () => editorStore.getState().splitAtPlayhead() },
    { label: strings.addZoomAtPlayhead, group: "zoom", run: () => editorStore.getState().addZoomAtPlayhead() },
    { label: strings.autoZoomFromClicks, group: "zoom", run: () => editorStore.getState().regenerateZoom() },
    { label: strings.speedUpTyping, group: "edit", run: segmentsEdit("speedUpTyping") },
    { label: strings.removeSilences, group: "edit", run: segmentsEdit("removeSilences") },
    { label: strings.removeUms, group: "edit", run: removeFillerWords },
    { label: strings.blurAtPlayhead, group: "edit", run: () => { addMaskAtPlayhead("blur"); } },
    { label: strings.highlightAtPlayhead, group: "edit", run: () => { addMaskAtPlayhead("highlight"); } },
    ...looks.map((look): MenuCommand => ({
      label: strings.cursorLook(strings.cursorLooks[look]), group: "cursor",
      run: () => { editorStore.getState().update((draft) => { draft.style.cursor.look = look; }); },
    })),
    ...switches.map((entry): MenuCommand => {
      const on = project ? entry.read(project) === true : false;
      return {
        label: strings.turnSwitch(on, entry.name), group: "settings",
        run: () => { editorStore.getState().update((draft) => entry.write(draft, !on)); },
      };
    }),
    { label: strings.captionsInPreview(ui.previewCaptions), group: "settings",
      run: () => editorUiStore.getState().setPreviewCaptions(!editorUiStore.getState().previewCaptions) },
    ...panels.map((tab): MenuCommand => ({
      label: strings.showPanel(strings.panelNames[tab]), group: "panels",
      run: () => editorUiStore.getState().setInspectorTab(tab),
    })),
    { label: strings.exportMenu, group: "file", hint: strings.exportKey, run: () => exportSheet.show() },
  ];
  return list;
}

/** The commands whose lower-cased label holds every word of the query. */
export function matchCommands<T extends { label: string }>(list: readonly T[], query: string): T[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  return list.filter((command) => {
    const label = command.label.toLowerCase();
    return words.every((word) => label.includes(word));
  });
}
