// The panel on the right of the editor: six tabs and the open one's controls. A selected zoom
// region opens the zoom tab; a press on any other tab also lets go of the selection.

import { classes } from "../../components/classes";
import { focusRing } from "../../components/Button";
import { editorStore, editorUiStore, type InspectorTab } from "../store";
import { cameraVideoFile } from "../preview/cameraVideo";
import { AudioTab } from "./AudioTab";
import { cameraCutoutStore } from "./cameraCutout";
import { CameraTab } from "./CameraTab";
import { CursorTab } from "./CursorTab";
import { EditTab } from "./EditTab";
import { StyleTab } from "./StyleTab";
import { tabNames, texts } from "./texts";
import { ZoomTab } from "./ZoomTab";

const tabs: InspectorTab[] = ["style", "cursor", "camera", "zoom", "edit", "audio"];

function choose(tab: InspectorTab) {
  editorUiStore.getState().setInspectorTab(tab);
  if (tab !== "zoom") editorStore.getState().select(null);
}

function TabContent({ tab }: { tab: InspectorTab }) {
  switch (tab) {
    case "style":
      return <StyleTab />;
    case "cursor":
      return <CursorTab />;
    case "camera":
      return <CameraTab />;
    case "zoom":
      return <ZoomTab />;
    case "edit":
      return <EditTab />;
    case "audio":
      return <AudioTab />;
  }
}

export function Inspector() {
  const hasProject = editorStore((state) => state.project !== null);
  const zoomSelected = editorStore((state) => state.selection?.kind === "zoom");
  const chosen = editorUiStore((state) => state.inspectorTab);
  if (!hasProject) return null;
  const open = zoomSelected ? "zoom" : chosen;
  return (
    <section data-inspector aria-label={texts.inspector} className="flex w-[19rem] shrink-0 flex-col border-l border-border bg-panel">
      <div role="tablist" className="grid grid-cols-6 gap-0.5 border-b border-border p-1.5">
        {tabs.map((tab) => (
          <button key={tab} type="button" role="tab" id={`inspector-tab-${tab}`} aria-selected={tab === open}
            aria-controls="inspector-panel" onClick={() => choose(tab)}
            className={classes("h-7 min-w-0 truncate rounded-md px-0.5 text-[11px] font-medium transition-colors",
              tab === open ? "bg-accent text-accent-fg" : "text-muted hover:bg-surface-2 hover:text-fg", focusRing)}>
            {tabNames[tab]}
          </button>
        ))}
      </div>
      <div id="inspector-panel" role="tabpanel" aria-labelledby={`inspector-tab-${open}`} data-inspector-tab={open}
        className="min-h-0 flex-1 overflow-y-auto p-3">
        <TabContent tab={open} />
      </div>
    </section>
  );
}

// The end-to-end tests read the cut-out's run and the camera video the preview is to play.
declare global {
  interface Window {
    __pellixInspector?: { cameraCutoutStore: typeof cameraCutoutStore; cameraVideoFile: typeof cameraVideoFile };
  }
}
if (typeof window !== "undefined") window.__pellixInspector = { cameraCutoutStore, cameraVideoFile };
