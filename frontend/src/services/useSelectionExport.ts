import { useCallback } from "react";
import { errorText, exportToast, pickExportFolder, useToast } from "./ui";
import { exportSelection } from "./pictureCommands";

/**
 * The two ways out of a picture tool: to a folder chosen in the dialog (opening at the studio's
 * export folder) or to a folder given directly (the project's). The result is told in a toast;
 * the selection is left as it is.
 */
export function useSelectionExport(sourceFolder: string, selected: readonly string[], dialogTitle: string) {
  const { toast, error: showError } = useToast();

  const exportTo = useCallback(
    (destDir: string) => {
      exportSelection(sourceFolder, selected, destDir).then(
        (result) => toast(exportToast(result.copied, result.failed, result.destDir)),
        (failure: unknown) => showError("Erreur", errorText(failure)),
      );
    },
    [sourceFolder, selected, toast, showError],
  );

  const chooseAndExport = useCallback(() => {
    pickExportFolder(dialogTitle).then(
      (destDir) => destDir !== null && exportTo(destDir),
      (failure: unknown) => showError("Erreur", errorText(failure)),
    );
  }, [dialogTitle, exportTo, showError]);

  return { exportTo, chooseAndExport };
}
