import { definePageState, pageFieldHook } from "../../services/store";

/** What the duplicate finder keeps while the user is elsewhere: the folders and the ticked copies. */
export const duplicatesState = definePageState("MediaDuplicateFinderPage", {
  input: ["folder", "selected", "quarantineDir", "sessionDir", "restoreRoot"],
  result: ["report", "result", "restoreReport"],
  busy: ["scanning", "busy"],
});

export const useDuplicatesField = pageFieldHook(duplicatesState);
