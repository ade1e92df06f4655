// Pictures the preview decodes once and keeps until the interface closes: the cursor sprites
// (one `cursor_sprites` call for the first preview, or none at all after a failure) and the
// background pictures, by path.

import { commands, assetUrl } from "../../ipc";
import type { SpriteMap } from "./painters";

let sprites: Promise<SpriteMap> | null = null;
let spritesLoaded: SpriteMap | null = null;

/** The sprites when they have already been decoded, for a preview that opens after the first. */
export function loadedCursorSprites(): SpriteMap | null {
  return spritesLoaded;
}

function decoded(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("the picture could not be decoded"));
    image.src = src;
  });
}

/** The sprites by cursor kind; an empty map when the command or any picture failed. */
export function cursorSprites(): Promise<SpriteMap> {
  sprites ??= (async () => {
    try {
      const reply = await commands.cursorSprites();
      if (reply.status !== "ok")
        return new Map();
      const entries = await Promise.all(reply.data.map(async (sprite) => [sprite.kind, { image: await decoded(`data:image/png;base64,${sprite.png}`), sprite }] as const));
      return new Map(entries);
    } catch {
      return new Map();
    }
  })().then((map) => (spritesLoaded = map));
  return sprites;
}

type Background = { image: HTMLImageElement; state: "loading" | "loaded" | "failed"; waiting: Set<() => void> };
const backgrounds = new Map<string, Background>();

/** The background picture at `path` once it has loaded; null while it loads and after it failed. */
export function backgroundPicture(path: string, onLoad: () => void): HTMLImageElement | null {
  let entry = backgrounds.get(path);
  if (!entry) {
    const image = new Image();
    image.crossOrigin = "anonymous";
    const created: Background = { image, state: "loading", waiting: new Set() };
    image.onload = () => {
      created.state = "loaded";
      created.waiting.forEach((wake) => wake());
      created.waiting.clear();
    };
    image.onerror = () => {
      created.state = "failed";
      created.waiting.clear();
    };
    image.src = assetUrl(path);
    backgrounds.set(path, created);
    entry = created;
  }
  if (entry.state === "loading")
    entry.waiting.add(onLoad);
  return entry.state === "loaded" ? entry.image : null;
}
