import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { installDragRegions } from "./dragRegions";
import { Root } from "./frame/Root";
import { windowRouteOf } from "./frame/routes";
import "./index.css";

installDragRegions();
const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Root route={windowRouteOf(window.location.hash)} />
    </StrictMode>,
  );
}
