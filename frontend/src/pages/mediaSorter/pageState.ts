import { definePageState, pageFieldHook } from "../../services/store";

/** What the media sorter keeps while the user is elsewhere: both folders, the plan and the last sort. */
export const mediaSorterState = definePageState("WeddingMediaSorterPage", {
  input: ["source", "dest"],
  result: ["plan", "progress", "report"],
  busy: ["planning", "busy"],
});

export const useMediaSorterField = pageFieldHook(mediaSorterState);
