// A search snippet: the back end delimits each match by U+0001 and U+0002. The text comes from
// recordings and what was said in them, so it is only ever put in as text.

const matchStart = "\u0001";
const matchEnd = "\u0002";

export interface SnippetPiece {
  text: string;
  match: boolean;
}

export function snippetPieces(text: string): SnippetPiece[] {
  const [plain, ...later] = text.split(matchStart);
  const pieces: SnippetPiece[] = [{ text: plain, match: false }];
  for (const part of later) {
    const end = part.indexOf(matchEnd);
    // A match the back end did not close runs to the end of the text.
    const match = end < 0 ? part : part.slice(0, end);
    const rest = end < 0 ? "" : part.slice(end + 1);
    pieces.push({ text: match, match: true }, { text: rest, match: false });
  }
  return pieces.filter((piece) => piece.text !== "");
}

export function SnippetText({ text }: { text: string }) {
  return (
    <p className="line-clamp-2 text-xs text-muted">
      {snippetPieces(text).map((piece, index) => piece.match
        ? <mark key={index} className="rounded-sm bg-warning/25 px-0.5 text-fg">{piece.text}</mark>
        : <span key={index}>{piece.text}</span>)}
    </p>
  );
}
