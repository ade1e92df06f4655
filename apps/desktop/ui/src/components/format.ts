// How durations and times read everywhere in the interface.

const two = (value: number) => String(value).padStart(2, "0");

// "m:ss" under an hour, "h:mm:ss" from an hour on, rounded to whole seconds. A value that is
// no duration (negative, not finite) reads as "0:00" rather than as nonsense.
export function formatDuration(milliseconds: number): string {
  const total = Number.isFinite(milliseconds) && milliseconds > 0 ? Math.round(milliseconds / 1000) : 0;
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  return hours > 0 ? `${hours}:${two(minutes)}:${two(seconds)}` : `${minutes}:${two(seconds)}`;
}

const dateTime = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });

// The date in the user's medium style and the time in the short one; a text that is no time
// is shown as it came.
export function formatDateTime(rfc3339: string): string {
  const when = new Date(rfc3339);
  return Number.isNaN(when.getTime()) ? rfc3339 : dateTime.format(when);
}
