import { definePageState, pageFieldHook } from "../../services/store";

/** What the before/after page keeps while the user is elsewhere: the folders and the choices made. */
export const beforeAfterState = definePageState("BeforeAfterExporterPage", {
  input: ["before", "after", "layout", "vertical", "sel", "slider"],
  result: ["report", "composite"],
  busy: ["planning", "busy"],
});

export const useBeforeAfterField = pageFieldHook(beforeAfterState);
