import { definePageState, pageFieldHook } from "../../services/store";

/** The demo reel's films and passages are the user's own work: all of them are kept. */
export const demoReelState = definePageState("DemoReelSelectorPage", {
  input: ["videos", "markers", "draft"],
  busy: ["detecting"],
});

export const useDemoReelField = pageFieldHook(demoReelState);
