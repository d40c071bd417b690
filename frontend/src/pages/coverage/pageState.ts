import { definePageState, pageFieldHook } from "../../services/store";

/** What the coverage check keeps while the user is elsewhere: the moments and labels are the user's. */
export const coverageState = definePageState("WeddingCoverageCheckerPage", {
  input: ["folder", "items", "override", "phaseLabels"],
  result: ["images", "thumbs", "report"],
  busy: ["busy"],
});

export const useCoverageField = pageFieldHook(coverageState);
