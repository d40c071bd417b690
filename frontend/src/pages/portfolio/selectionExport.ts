// Copies the selected pictures of an analysed folder into another folder, through the core.

import { callCommand } from "../../services/bridge";

/** The part of the export result the pages read. */
export interface SelectionExportResult {
  destDir: string;
  copied: number;
  failed: number;
}

export const SELECTION_EXPORT_COMMAND = "export_selection";

/** The arguments of an export: the files go in selection order. */
export function selectionExportArguments(sourceFolder: string, files: readonly string[], destDir: string) {
  return { sourceFolder, files: [...files], destDir };
}

export function exportSelection(sourceFolder: string, files: readonly string[], destDir: string): Promise<SelectionExportResult> {
  return callCommand<SelectionExportResult>(SELECTION_EXPORT_COMMAND, selectionExportArguments(sourceFolder, files, destDir));
}
