import type { SortPlan as PlannedSort, SortAction, SortReport } from "../../services/commands.generated";

/** The sort folders in display order, with their labels. */
export const SORT_CATEGORIES: readonly { key: string; label: string }[] = [
  { key: "PHOTOS_RAW", label: "Photos RAW" },
  { key: "PHOTOS_JPG", label: "Photos JPG" },
  { key: "VIDEOS", label: "Vidéos" },
  { key: "DRONE", label: "Drone" },
  { key: "AUDIO", label: "Audio" },
  { key: "EXPORTS", label: "Exports" },
  { key: "DOCUMENTS", label: "Documents" },
  { key: "INCONNUS", label: "Inconnus" },
];

export type SortMode = "copy" | "move";

/** The simulation as the core sends it, with the two folders the page asked it for. */
export type SortPlan = PlannedSort & { requestedSource: string; requestedDest: string };

export type { SortReport };

/** The plan, while it was made for the folders now chosen; otherwise none. */
export function shownPlan(plan: SortPlan | null, source: string, dest: string): SortPlan | null {
  return plan !== null && plan.requestedSource === source && plan.requestedDest === dest ? plan : null;
}

export function canSimulate(source: string, dest: string, planning: boolean, busy: boolean): boolean {
  return source.trim() !== "" && dest.trim() !== "" && !planning && !busy;
}

/** The tiles of a plan: the categories that receive at least one file, in display order. */
export function categoryTiles(plan: Pick<SortPlan, "byCategory">): { key: string; label: string; count: number }[] {
  return SORT_CATEGORIES.map((category) => ({ ...category, count: plan.byCategory[category.key] ?? 0 })).filter(
    (tile) => tile.count > 0,
  );
}

export function hasRenamedFiles(plan: { actions: readonly Pick<SortAction, "renamed">[] }): boolean {
  return plan.actions.some((action) => action.renamed);
}

export function reportTitle(report: Pick<SortReport, "failed">): string {
  return report.failed === 0 ? "✓ Tri terminé" : "! Tri partiel";
}

export function reportLine(report: Pick<SortReport, "total" | "mode">): string {
  return `${report.total} fichier(s) traités en mode ${report.mode === "copy" ? "copie" : "déplacement"}.`;
}
