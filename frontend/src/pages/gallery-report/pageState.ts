import { definePageState, pageFieldHook } from "../../services/store";

/** What the gallery report keeps while the user is elsewhere: the folder, its summary and thumbnails. */
export const galleryReportState = definePageState("ClientEmotionReportPage", {
  input: ["folder"],
  result: ["report", "thumbs", "progress"],
  busy: ["busy"],
});

export const useGalleryReportField = pageFieldHook(galleryReportState);
