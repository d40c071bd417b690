import { definePageState, pageFieldHook } from "../../services/store";

/** What the testimonials page keeps while the user is elsewhere: the review being written above all. */
export const testimonialsState = definePageState("TestimonialMatcherPage", {
  input: ["folder", "author", "text", "tags", "selected"],
  result: ["photos", "thumbs", "list"],
});

export const useTestimonialsField = pageFieldHook(testimonialsState);
