// The long commands of the picture pages, each a managed launch through the bridge, and the one
// progress event they all report on.

import { callCommand, progressSubscriber, type CommandResults } from "./bridge";
import type { ExportSummary } from "./commands.generated";

/** Every picture analysis and export reports its progress on this event. */
export const subscribePictureProgress = progressSubscriber("portfolio://progress");

export type PictureAnalysisCommand = "score_portfolio" | "find_hero_shots";

/** Analyses the pictures of a folder: the portfolio scores or the hero-shot candidates. */
export function analysePictureFolder<C extends PictureAnalysisCommand>(
  command: C,
  folder: string,
): Promise<CommandResults[C]> {
  return callCommand(command, { folder });
}

/** The arguments of an export: the files go in selection order. */
export function selectionExportArguments(sourceFolder: string, files: readonly string[], destDir: string) {
  return { sourceFolder, files: [...files], destDir };
}

/** Copies the chosen pictures of an analysed folder into another folder. */
export function exportSelection(
  sourceFolder: string,
  files: readonly string[],
  destDir: string,
): Promise<ExportSummary> {
  return callCommand("export_selection", selectionExportArguments(sourceFolder, files, destDir));
}

/** Copies the pictures as an ordered series, the copies named after the prefix and their position. */
export function exportOrdered(
  sourceFolder: string,
  files: readonly string[],
  destDir: string,
  prefix: string,
): Promise<ExportSummary> {
  return callCommand("export_ordered", { ...selectionExportArguments(sourceFolder, files, destDir), prefix });
}
