// The transcript, caption languages and caption tracks of the recording a page shows. Answers
// and events for a recording the store no longer holds are dropped.

import { create } from "zustand";

import { commands, type CaptionTrack, type RecordingId, type Transcript } from "../ipc";

interface TranscriptState {
  recordingId: RecordingId | null;
  transcript: Transcript | null;
  languages: string[];
  captions: Record<string, CaptionTrack>;
  progress: number | null;
  translating: string | null;
  error: string | null;
  load(id: RecordingId): Promise<void>;
  loadCaptions(language: string): Promise<CaptionTrack | null>;
  transcribe(): Promise<void>;
  translate(language: string): Promise<void>;
  setProgress(id: RecordingId, progress: number | null): void;
  finishTranslation(id: RecordingId, message?: string | null): void;
}

export const transcriptStore = create<TranscriptState>()((set, get) => ({
  recordingId: null,
  transcript: null,
  languages: [],
  captions: {},
  progress: null,
  translating: null,
  error: null,
  async load(id) {
    if (get().recordingId !== id) {
      set({ recordingId: id, transcript: null, languages: [], captions: {}, progress: null, translating: null, error: null });
    }
    const [transcript, languages, transcribing] = await Promise.all([
      commands.getTranscript(id),
      commands.captionLanguages(id),
      commands.isTranscribing(id).catch(() => false),
    ]);
    if (get().recordingId !== id || transcript.status === "error" || languages.status === "error") return;
    set({
      transcript: transcript.data,
      languages: languages.data,
      progress: transcribing ? (get().progress ?? 0) : null,
    });
  },
  async loadCaptions(language) {
    const id = get().recordingId;
    if (id === null) return null;
    const held = get().captions[language];
    if (held) return held;
    const result = await commands.getCaptions(id, language);
    if (result.status === "error" || get().recordingId !== id) return null;
    set({ captions: { ...get().captions, [language]: result.data } });
    return result.data;
  },
  async transcribe() {
    const id = get().recordingId;
    if (id === null) return;
    const result = await commands.transcribeRecording(id);
    if (get().recordingId !== id) return;
    if (result.status === "ok") set({ progress: 0, error: null, captions: {} });
    else set({ error: result.error.message });
  },
  async translate(language) {
    const id = get().recordingId;
    if (id === null) return;
    set({ translating: language, error: null });
    const result = await commands.translateRecording(id, language);
    if (result.status === "error" && get().recordingId === id) set({ translating: null, error: result.error.message });
  },
  setProgress(id, progress) {
    if (get().recordingId === id) set({ progress });
  },
  finishTranslation(id, message = null) {
    if (get().recordingId === id) set({ translating: null, error: message ?? null });
  },
}));
