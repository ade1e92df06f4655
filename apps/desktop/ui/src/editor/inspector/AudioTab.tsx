// The audio tab: a level for each recorded track, the clean-up switches the tracks allow, and the
// background music.

import { Music, X } from "lucide-react";
import { useState } from "react";

import { Button } from "../../components/Button";
import { ToggleSwitch } from "../../components/ToggleSwitch";
import type { AudioMix } from "../../ipc";
import { editorStore } from "../store";
import { chooseMusic, defaultMusicVolume, editMix } from "./audioMix";
import { SectionHeading, SettingRow, SliderRow } from "./controls";
import { percent, volume } from "./formats";
import { texts } from "./texts";

type Level = "systemVolume" | "micVolume";
type Switch = "normalize" | "reduceNoise" | "voiceMode" | "echoCancellation";

function LevelRow({ mix, level, label }: { mix: Partial<AudioMix>; level: Level; label: string }) {
  return (
    <SliderRow label={label} field={`audio.${level}`} min={0} max={2} step={0.05} format={volume} value={mix[level] ?? 1}
      onChange={(value) => editMix((next) => { next[level] = value; })} />
  );
}

function SwitchRow({ mix, name, label }: { mix: Partial<AudioMix>; name: Switch; label: string }) {
  return (
    <SettingRow label={label} field={`audio.${name}`}>
      <ToggleSwitch label={label} checked={mix[name] === true} onChange={(on) => editMix((next) => { next[name] = on; })} />
    </SettingRow>
  );
}

function MusicSection({ music }: { music: AudioMix["music"] | undefined }) {
  const [choosing, setChoosing] = useState(false);
  const choose = async () => {
    setChoosing(true);
    try {
      await chooseMusic();
    } finally {
      setChoosing(false);
    }
  };
  if (!music) {
    return (
      <Button size="sm" className="w-full" disabled={choosing} onClick={() => void choose()}>
        <Music size={13} aria-hidden />{texts.addMusic}
      </Button>
    );
  }
  return (
    <div data-music>
      <div className="flex items-center gap-2 rounded-lg border border-border p-1.5 pl-2 text-xs">
        <Music size={13} aria-hidden className="shrink-0" />
        <span data-music-name className="min-w-0 flex-1 truncate">{music.name}</span>
        <Button variant="ghost" size="sm" aria-label={texts.removeMusic} title={texts.removeMusic}
          onClick={() => editMix((next) => { next.music = null; })}>
          <X size={13} aria-hidden />
        </Button>
      </div>
      <SliderRow label={texts.musicVolume} field="audio.music.volume" min={0} max={1} step={0.05} format={percent}
        value={music.volume ?? defaultMusicVolume}
        onChange={(value) => editMix((next) => { if (next.music) next.music.volume = value; })} />
      <SettingRow label={texts.lowerUnderSpeech} field="audio.music.duck">
        <ToggleSwitch label={texts.lowerUnderSpeech} checked={music.duck === true}
          onChange={(on) => editMix((next) => { if (next.music) next.music.duck = on; })} />
      </SettingRow>
      <Button size="sm" className="w-full" disabled={choosing} onClick={() => void choose()}>{texts.changeMusic}</Button>
    </div>
  );
}

export function AudioTab() {
  const audio = editorStore((state) => state.project?.audio);
  const hasProject = editorStore((state) => state.project !== null);
  const tracks = editorStore((state) => state.audioTracks);
  if (!hasProject) return null;
  const mix: Partial<AudioMix> = typeof audio === "object" && audio !== null ? audio : {};
  const system = tracks.includes("system");
  const microphone = tracks.includes("microphone");
  return (
    <div data-audio-tab>
      {system && <LevelRow mix={mix} level="systemVolume" label={texts.systemAudio} />}
      {microphone && <LevelRow mix={mix} level="micVolume" label={texts.microphone} />}
      {!system && !microphone && <p className="py-1.5 text-xs text-muted">{texts.noAudio}</p>}
      <SwitchRow mix={mix} name="normalize" label={texts.normalizeLoudness} />
      <SwitchRow mix={mix} name="reduceNoise" label={texts.reduceNoise} />
      {microphone && <SwitchRow mix={mix} name="voiceMode" label={texts.voiceMode} />}
      {system && microphone && <SwitchRow mix={mix} name="echoCancellation" label={texts.removeEcho} />}
      <p className="mt-1.5 text-xs text-muted">{texts.audioNote}</p>
      <SectionHeading>{texts.music}</SectionHeading>
      <MusicSection music={mix.music} />
    </div>
  );
}
