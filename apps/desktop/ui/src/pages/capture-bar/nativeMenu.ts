// The shell's native pop-up menu: the items go to "plugin:menu|popup", which answers the index of
// the chosen item or null; the chosen item's action then runs. Labels are plain text.

import { invoke } from "../../ipc";

export interface MenuItem {
  text: string;
  enabled?: boolean;
  checked?: boolean;
  action?: () => void;
}

export type MenuEntry = MenuItem | "separator";

export async function showNativeMenu(items: readonly MenuEntry[]): Promise<void> {
  const described = items.map((item) => item === "separator" ? "separator"
    : { text: item.text, enabled: item.enabled ?? true, ...(item.checked === undefined ? {} : { checked: item.checked }) });
  const chosen = await invoke<number | null>("plugin:menu|popup", { items: described });
  const item = typeof chosen === "number" ? items[chosen] : undefined;
  if (item !== undefined && item !== "separator" && (item.enabled ?? true)) item.action?.();
}
