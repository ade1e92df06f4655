// The command menu over the editor: a search field and the commands whose label holds every
// word typed. Running a command closes the menu first; a failing one shows its message.

import { Search } from "lucide-react";
import { useEffect, useMemo, useState, type KeyboardEvent } from "react";

import { classes } from "../../components/classes";
import { showError } from "../../stores";
import { strings } from "../../strings";
import { editorStore, editorUiStore } from "../store";
import { matchCommands, menuCommands, type MenuCommand } from "./menuCommands";

async function runCommand(command: MenuCommand) {
  editorUiStore.getState().setCommandMenu(false);
  try {
    await command.run();
  } catch (failure) {
    showError(failure instanceof Error ? failure.message : String(failure));
  }
}

export function CommandMenu() {
  const open = editorUiStore((state) => state.commandMenu);
  return open ? <OpenMenu /> : null;
}

function OpenMenu() {
  const project = editorStore((state) => state.project);
  const playing = editorStore((state) => state.playing);
  const captions = editorUiStore((state) => state.previewCaptions);
  const [query, setQuery] = useState("");
  const [highlighted, setHighlighted] = useState(0);
  // The list reads the stores itself; these are what it depends on.
  const matches = useMemo(() => matchCommands(menuCommands(), query), [project, playing, captions, query]);
  useEffect(() => setHighlighted(0), [query]);
  const close = () => editorUiStore.getState().setCommandMenu(false);

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      close();
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      setHighlighted((row) => Math.min(row + 1, Math.max(0, matches.length - 1)));
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      setHighlighted((row) => Math.max(row - 1, 0));
    } else if (event.key === "Enter") {
      event.preventDefault();
      const command = matches[highlighted];
      if (command) void runCommand(command);
    }
  };

  return (
    <div data-command-veil className="fixed inset-0 z-40 bg-black/30" onMouseDown={(event) => { if (event.target === event.currentTarget) close(); }}>
      <div role="dialog" aria-label={strings.commands} aria-modal="true"
        className="mx-auto mt-[14vh] w-[min(520px,90vw)] overflow-hidden rounded-xl border border-border bg-panel shadow-2xl">
        <div className="flex items-center gap-2 border-b border-border px-3">
          <Search size={16} aria-hidden className="text-muted" />
          <input autoFocus role="combobox" aria-controls="command-list" aria-expanded="true" aria-label={strings.searchCommands}
            aria-activedescendant={matches.length ? `command-${highlighted}` : undefined}
            placeholder={strings.typeACommand} value={query} onChange={(event) => setQuery(event.target.value)} onKeyDown={onKey}
            className="h-11 flex-1 bg-transparent text-sm text-fg outline-none placeholder:text-muted" />
        </div>
        <ul id="command-list" role="listbox" aria-label={strings.commands} className="max-h-[20rem] overflow-y-auto p-1">
          {matches.length === 0 && <li className="px-3 py-6 text-center text-sm text-muted">{strings.noMatchingCommands}</li>}
          {matches.map((command, row) => (
            <li key={command.label} id={`command-${row}`} role="option" aria-selected={row === highlighted}
              onMouseMove={() => setHighlighted(row)} onClick={() => void runCommand(command)}
              className={classes("flex cursor-default items-center justify-between rounded-lg px-3 py-2 text-sm",
                row === highlighted && "bg-accent/15 text-fg")}>
              <span>{command.label}</span>
              <span className="text-xs text-muted">{command.hint ?? strings.menuGroups[command.group]}</span>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
