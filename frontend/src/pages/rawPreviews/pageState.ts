import { definePageState, pageFieldHook } from "../../services/store";

/** What the RAW preview page keeps while the user is elsewhere: the folder, its list and the last extraction. */
export const rawPreviewState = definePageState("RawPreviewExtractorPage", {
  input: ["folder"],
  result: ["entries", "progress", "report"],
  busy: ["scanning", "busy"],
});

export const useRawPreviewField = pageFieldHook(rawPreviewState);
