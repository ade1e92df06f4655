// Addresses of local files the pages may show (thumbnails, bundle media, wallpapers, music):
// the shell's asset scheme in its windows, the test endpoint's /asset/ path in a browser. The
// shell decides what is inside the allowed folders; here the path is only encoded, one segment
// at a time, so that "#", "?" and "%" in a file name stay part of it.

function inShell(): boolean {
  return typeof window !== "undefined" && window.webkit?.messageHandlers?.pellix !== undefined;
}

function encodePath(path: string): string {
  const absolute = path.startsWith("/") ? path : `/${path}`;
  return absolute.split("/").map(encodeURIComponent).join("/");
}

export function assetUrl(path: string): string {
  const encoded = encodePath(path);
  return inShell() ? `asset://localhost${encoded}` : `/asset${encoded}`;
}

export function bundleFilePath(bundlePath: string, file: string): string {
  return `${bundlePath.replace(/\/+$/, "")}/${file}`;
}

export function bundleFileUrl(bundlePath: string, file: string): string {
  return assetUrl(bundleFilePath(bundlePath, file));
}

// One audio track of a movie alone ("…/recording.mov?audio=1"): the engines play a single audio
// track of a file, so a player that needs several plays each from its own element. `track`
// counts the movie's audio tracks in their order, from 0.
export function audioTrackUrl(moviePath: string, track: number): string {
  return `${assetUrl(moviePath)}?audio=${track}`;
}

// Whether the movie has that audio track, its copy made by the back end the first time it is
// asked for. Media elements in the shell's window read that copy without asking the shell, so a
// player asks this before it plays a track. The page's policy lets it reach assets only as
// pictures and media, so the question is a picture's: one pixel when the track is there, none
// when not.
export function hasAudioTrack(trackUrl: string): Promise<boolean> {
  return new Promise((resolve) => {
    const probe = new Image();
    probe.onload = () => resolve(true);
    probe.onerror = () => resolve(false);
    probe.src = `${trackUrl}&probe`;
  });
}
