// The roots of the auxiliary windows, by route. Each page reads its own parameters.

import type { ComponentType } from "react";

import { AreaPickerPage } from "../pages/area/AreaPickerPage";
import { CallPromptPage } from "../pages/call/CallPromptPage";
import { CountdownPage } from "../pages/countdown/CountdownPage";
import { CaptureBarPage } from "../pages/capture-bar/CaptureBarPage";
import { SpeakerNotesPage } from "../pages/notes/SpeakerNotesPage";
import type { AuxiliaryRoute } from "./routes";

export interface AuxiliaryPageProps {
  params: URLSearchParams;
}

export const auxiliaryPages: Record<AuxiliaryRoute, ComponentType<AuxiliaryPageProps>> = {
  capture: CaptureBarPage,
  area: AreaPickerPage,
  countdown: CountdownPage,
  call: CallPromptPage,
  notes: SpeakerNotesPage,
};
