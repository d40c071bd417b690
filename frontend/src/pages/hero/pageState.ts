import { definePageState, pageFieldHook } from "../../services/store";

/** What the hero finder keeps while the user is elsewhere: the folder, its heroes and the selection. */
export const heroState = definePageState("HeroShotFinderPage", {
  input: ["folder", "selected"],
  result: ["heroes", "progress"],
  busy: ["busy"],
});

export const useHeroField = pageFieldHook(heroState);
