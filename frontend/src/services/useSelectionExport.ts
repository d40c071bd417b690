import { useCallback } from "react";
import { exportToast, pickExportFolder, useToast } from "./ui";
import { useTask } from "./useCommand";
import { exportSelection } from "./pictureCommands";

/**
 * The two ways out of a picture tool: to a folder chosen in the dialog (opening at the studio's
 * export folder) or to a folder given directly (the project's). The result is told in a toast;
 * the selection is left as it is.
 */
export function useSelectionExport(sourceFolder: string, selected: readonly string[], dialogTitle: string) {
  const { toast } = useToast();
  // Each export runs, as the buttons show no busy state: a second one never waits for the first.
  const { run } = useTask<void>({ exclusive: false });

  const exportInto = useCallback(
    async (destDir: string) => {
      const result = await exportSelection(sourceFolder, selected, destDir);
      toast(exportToast(result.copied, result.failed, result.destDir));
    },
    [sourceFolder, selected, toast],
  );

  const exportTo = useCallback((destDir: string) => void run(() => exportInto(destDir)), [run, exportInto]);

  const chooseAndExport = useCallback(
    () =>
      void run(async () => {
        const destDir = await pickExportFolder(dialogTitle);
        if (destDir !== null) await exportInto(destDir);
      }),
    [dialogTitle, run, exportInto],
  );

  return { exportTo, chooseAndExport };
}
