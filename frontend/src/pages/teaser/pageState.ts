import { definePageState, pageFieldHook } from "../../services/store";

/** What the teaser page keeps while the user is elsewhere: the form as it was typed. */
export const teaserState = definePageState("TeaserLivePrepPage", {
  input: ["form"],
  busy: ["busy"],
});

export const useTeaserField = pageFieldHook(teaserState);
