// What the picture tools share: the pictures an analysis gives, and the selection of their paths kept
// in the order the user chose them.

import type { PortfolioEntry } from "./commands.generated";

export type { ImageScores } from "./commands.generated";

/** The fields every analysed picture carries, whatever the analysis. */
export interface AnalysedFile {
  path: string;
  fileName: string;
  mediaType: string;
  sizeBytes: number;
}

/** A picture of the portfolio analysis, with its technical measures. */
export type ScoredPicture = PortfolioEntry;

/** Adds the path at the end of the selection, or removes it when it is already there. */
export function toggleSelection(selected: readonly string[], path: string): string[] {
  return selected.includes(path) ? selected.filter((chosen) => chosen !== path) : [...selected, path];
}

/** The paths of the first `count` pictures of a list, in list order (fewer when the list is shorter). */
export function firstPaths(pictures: readonly AnalysedFile[], count: number): string[] {
  return pictures.slice(0, Math.max(0, count)).map((picture) => picture.path);
}

/** The text of the selection badge and its tone: accent once something is chosen. */
export function selectionBadge(count: number): { text: string; tone: "accent" | "neutral" } {
  return { text: `${count} sélectionnée(s)`, tone: count > 0 ? "accent" : "neutral" };
}
