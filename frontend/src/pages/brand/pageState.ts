import { definePageState, pageFieldHook } from "../../services/store";

/** What the brand check keeps while the user is elsewhere: the profile and the forced choices are the user's. */
export const brandState = definePageState("BrandConsistencyCheckerPage", {
  input: ["folder", "profile", "presetKey", "threshold", "override"],
  result: ["results", "progress"],
  busy: ["busy"],
});

export const useBrandField = pageFieldHook(brandState);
