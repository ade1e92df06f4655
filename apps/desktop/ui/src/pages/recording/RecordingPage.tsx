import { ArrowLeft, FileText, FolderSearch, Play, WandSparkles } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { Button } from "../../components/Button";
import { formatDateTime, formatDuration } from "../../components/format";
import { revealRecording } from "../../components/RecordingCard";
import { commands, type CaptionTrack, type CommandError, type RecordingMeta, type Result } from "../../ipc";
import { librarySearchStore, routeStore, showError, transcriptStore } from "../../stores";
import { CaptionControls } from "./CaptionControls";
import { CaptionOverlay } from "./CaptionOverlay";
import { RecordingPlayer } from "./RecordingPlayer";
import { texts } from "./texts";
import { TranscriptPanel } from "./TranscriptPanel";

async function reportFailure(pending: Promise<Result<null, CommandError>>) {
  const result = await pending;
  if (result.status === "error") showError(result.error.message);
}

// The recording the route names; an unknown or deleted one sends the user back to the library.
function useRecording(id: string | null): RecordingMeta | null {
  const [recording, setRecording] = useState<RecordingMeta | null>(null);
  useEffect(() => {
    let current = true;
    setRecording(null);
    if (id === null) {
      routeStore.getState().navigate("library");
      return;
    }
    void commands.getRecording(id).then((result) => {
      if (!current) return;
      if (result.status === "ok") setRecording(result.data);
      else routeStore.getState().navigate("library");
    }, () => { if (current) routeStore.getState().navigate("library"); });
    void transcriptStore.getState().load(id);
    return () => { current = false; };
  }, [id]);

  // The list is refreshed whenever the library changes: a recording deleted meanwhile is gone.
  const hits = librarySearchStore((state) => state.hits);
  useEffect(() => {
    if (id === null) return;
    let current = true;
    void commands.getRecording(id).then((result) => {
      if (current && result.status === "error") routeStore.getState().navigate("library");
    }, () => undefined);
    return () => { current = false; };
  }, [id, hits]);
  return recording;
}

// The language drawn over the picture: the first there is, until the user picks an entry of
// "Captions" ("Captions off" included), which then stays.
function useCaptions() {
  const languages = transcriptStore((state) => state.languages);
  const [language, setLanguage] = useState<string | null>(null);
  const [picked, setPicked] = useState(false);
  const [track, setTrack] = useState<CaptionTrack | null>(null);
  const shown = !picked && language === null && languages.length > 0 ? languages[0] : language;

  useEffect(() => {
    if (!picked && language === null && languages.length > 0) setLanguage(languages[0]);
  }, [picked, language, languages]);

  useEffect(() => {
    let current = true;
    if (shown === null) {
      setTrack(null);
      return;
    }
    void transcriptStore.getState().loadCaptions(shown).then((loaded) => { if (current) setTrack(loaded); },
      () => { if (current) setTrack(null); });
    return () => { current = false; };
  }, [shown, languages]);

  const choose = (next: string | null) => {
    setPicked(true);
    setLanguage(next);
  };
  return { language: shown, choose, track };
}

function Header({ recording }: { recording: RecordingMeta }) {
  const hasCaptionFiles = transcriptStore((state) => state.languages.length > 0);
  return (
    <header data-pellix-drag-region className="flex items-center gap-3 px-6 pb-4 pt-10">
      <Button variant="ghost" size="sm" className="!px-1.5" aria-label={texts.backToLibrary} title={texts.backToLibrary}
        onClick={() => routeStore.getState().navigate("library")}>
        <ArrowLeft size={16} />
      </Button>
      <div data-pellix-drag-region className="min-w-0 flex-1">
        <h1 className="truncate text-lg font-semibold">{recording.title}</h1>
        <p className="text-xs text-muted">{formatDateTime(recording.createdAt)} · {formatDuration(recording.durationMs)}</p>
      </div>
      {recording.kind === "screen" && (
        <Button variant="primary" size="sm" onClick={() => routeStore.getState().navigate("editor")}>
          <WandSparkles size={14} aria-hidden />
          {texts.editAndExport}
        </Button>
      )}
      <Button size="sm" onClick={() => void reportFailure(commands.openRecording(recording.id))}>
        <Play size={14} aria-hidden />
        {texts.openInPlayer}
      </Button>
      <Button variant="ghost" size="sm" className="!px-1.5" aria-label={texts.showInFileManager} title={texts.showInFileManager}
        onClick={() => void revealRecording(recording)}>
        <FolderSearch size={16} />
      </Button>
      {hasCaptionFiles && (
        <Button variant="ghost" size="sm" onClick={() => void reportFailure(commands.revealCaptions(recording.id))}>
          <FileText size={14} aria-hidden />
          {texts.captionFiles}
        </Button>
      )}
    </header>
  );
}

function RecordingView({ recording }: { recording: RecordingMeta }) {
  const video = useRef<HTMLVideoElement>(null);
  const [timeMs, setTimeMs] = useState(0);
  const captions = useCaptions();

  const seek = (ms: number) => {
    const player = video.current;
    if (!player) return;
    player.currentTime = ms / 1000;
    setTimeMs(ms);
    void player.play().catch(() => undefined);
  };

  return (
    <div data-page="recording" data-recording-id={recording.id} className="flex h-full min-h-0 flex-col">
      <Header recording={recording} />
      <div className="flex min-h-0 flex-1 gap-5 px-6 pb-6">
        <div className="flex min-w-0 flex-1 flex-col gap-4">
          <RecordingPlayer recording={recording} videoRef={video} onTime={setTimeMs}>
            <CaptionOverlay track={captions.track} timeMs={timeMs} />
          </RecordingPlayer>
          <CaptionControls language={captions.language} onLanguage={captions.choose} />
        </div>
        <aside data-transcript-panel className="flex w-80 shrink-0 flex-col overflow-hidden rounded-xl border border-border bg-panel">
          <TranscriptPanel kind={recording.kind} timeMs={timeMs} onSeek={seek} />
        </aside>
      </div>
    </div>
  );
}

export function RecordingPage() {
  const id = routeStore((state) => state.recordingId);
  const recording = useRecording(id);
  if (recording === null || recording.id !== id) return null;
  // Keyed by the recording, so that another one starts with the page's own state afresh.
  return <RecordingView key={recording.id} recording={recording} />;
}
