import { definePageState, pageFieldHook } from "../../services/store";

/** The carousel's slides live in its workspace draft; the page state holds only the running composition. */
export const carouselState = definePageState("InstagramCarouselBuilderPage", {
  result: ["progress"],
  busy: ["busy"],
});

export const useCarouselField = pageFieldHook(carouselState);
