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

export function bundleFileUrl(bundlePath: string, file: string): string {
  return assetUrl(`${bundlePath.replace(/\/+$/, "")}/${file}`);
}
