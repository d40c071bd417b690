import { definePageState, pageFieldHook } from "../../services/store";

/** The album's chapters live in its workspace draft; the page state holds only the running preparation. */
export const albumState = definePageState("AlbumSmartSelectorPage", {
  result: ["progress"],
  busy: ["busy"],
});

export const useAlbumField = pageFieldHook(albumState);
