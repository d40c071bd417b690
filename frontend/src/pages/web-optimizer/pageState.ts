import { definePageState, pageFieldHook } from "../../services/store";

/** What the web optimiser keeps while the user is elsewhere: its choices, the name preview and the last run. */
export const webOptimizerState = definePageState("WebsiteGalleryOptimizerPage", {
  input: ["preset", "source", "dest", "prefix"],
  result: ["presets", "plan", "progress", "report"],
  busy: ["busy"],
});

export const useWebOptimizerField = pageFieldHook(webOptimizerState);
