import { definePageState, pageFieldHook } from "../../services/store";

/** What the backup page keeps while the user is elsewhere: the chosen folders above all. */
export const backupState = definePageState("SecureCardBackupPage", {
  input: ["source", "dest1", "dest2"],
  result: ["volumes", "progress", "report"],
  busy: ["loadingVols", "busy"],
});

export const useBackupField = pageFieldHook(backupState);
