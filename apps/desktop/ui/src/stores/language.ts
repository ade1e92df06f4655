// The name of a language code in the user's own language; the code itself when the platform
// has no name for it or refuses the code.

let names: Intl.DisplayNames | null | undefined;

function formatter(): Intl.DisplayNames | null {
  if (names === undefined) {
    try {
      names = new Intl.DisplayNames(typeof navigator !== "undefined" ? [...navigator.languages] : [], { type: "language" });
    } catch {
      names = null;
    }
  }
  return names;
}

export function languageName(code: string): string {
  try {
    return formatter()?.of(code) ?? code;
  } catch {
    return code;
  }
}
