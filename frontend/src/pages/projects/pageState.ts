import { definePageState, recordFieldHook } from "../../services/store";

/**
 * What a project's media tab keeps while the user is elsewhere, one group per project: the way the
 * list is looked at, and the last import's outcome.
 */
export const projectMediaState = definePageState(
  "ProjectMedia",
  {
    input: ["filter", "view", "selected", "limit"],
    result: ["files", "summary", "error"],
    busy: ["busy"],
  },
  { perRecord: true },
);

export const useProjectMediaField = recordFieldHook(projectMediaState);
