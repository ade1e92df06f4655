// Joins class names, leaving out the ones a condition turned off.
export function classes(...names: (string | false | null | undefined)[]): string {
  return names.filter(Boolean).join(" ");
}
