import { definePageState, pageFieldHook } from "../../services/store";

/** What the gallery check keeps while the user is elsewhere: the folder and its last report. */
export const galleryCheckState = definePageState("GalleryUploadVerifierPage", {
  input: ["folder"],
  result: ["report"],
  busy: ["busy"],
});

export const useGalleryCheckField = pageFieldHook(galleryCheckState);
