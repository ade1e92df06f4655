// The library page's texts.

export const texts = {
  title: "Library",
  count: (count: number, searching: boolean) => `${count} ${count === 1 ? "recording" : "recordings"}${searching ? " found" : ""}`,
  searchPlaceholder: "Search titles and transcripts",
  importVideo: "Import video",
  importTooltip: "Or drop a video on this window",
  openFolder: "Open folder",
  dropHere: "Drop to import into your library",
  nothingMatches: "Nothing matches",
  tryOtherWords: "Try other words from the title or what was said.",
  noRecordingsYet: "No recordings yet",
  recordingsWillAppear: "Screen and call recordings will appear here.",
  imported: (title: string) => `Imported “${title}”.`,
  dropVideoOnly: "Drop an MP4, MOV or M4V video to import it.",
};
