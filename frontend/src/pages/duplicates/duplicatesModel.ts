import type { DuplicateGroup, DuplicateReport, RestoreReport } from "../../services/commands.generated";
import { formatBytes } from "../../shell/format";

export type {
  DuplicateGroup,
  DuplicateReport,
  QuarantineResult,
  RestoreReport,
} from "../../services/commands.generated";

const RESTORE_STATUS_LABELS = {
  ready: "Prêt",
  restored: "Restauré",
  already_restored: "Déjà restauré",
  conflict: "Conflit",
  unverified: "Non vérifié",
  error: "Échec",
} as const;

export type RestoreStatus = keyof typeof RESTORE_STATUS_LABELS;

export function isRestoreStatus(status: string): status is RestoreStatus {
  return Object.hasOwn(RESTORE_STATUS_LABELS, status);
}

/** The wording of a restore item's status; a status this version does not know is shown as the core wrote it. */
export function restoreStatusLabel(status: string): string {
  return isRestoreStatus(status) ? RESTORE_STATUS_LABELS[status] : status;
}

/** The default choice after an analysis: every copy but the first of each group. */
export function defaultSelection(report: DuplicateReport): Set<string> {
  return new Set(report.groups.flatMap((group) => group.files.slice(1)));
}

/** Whether the choice leaves a group without a copy, which the core refuses. */
export function someGroupFullySelected(groups: readonly DuplicateGroup[], selected: ReadonlySet<string>): boolean {
  return groups.some((group) => group.files.every((file) => selected.has(file)));
}

/** The badge over the groups: how many copies are chosen and how much room they take. */
export function selectionBadge(groups: readonly DuplicateGroup[], selected: ReadonlySet<string>): string {
  let bytes = 0;
  for (const group of groups) {
    bytes += group.sizeBytes * group.files.filter((file) => selected.has(file)).length;
  }
  return `${selected.size} sélectionné(s) · ${formatBytes(bytes)}`;
}

export function canQuarantine(
  groups: readonly DuplicateGroup[],
  selected: ReadonlySet<string>,
  quarantineDir: string,
  busy: boolean,
): boolean {
  return selected.size > 0 && quarantineDir.trim() !== "" && !someGroupFullySelected(groups, selected) && !busy;
}

export function toggled(selected: ReadonlySet<string>, file: string): Set<string> {
  const next = new Set(selected);
  if (!next.delete(file)) next.add(file);
  return next;
}

export function readyCount(report: RestoreReport): number {
  return report.items.filter((item) => item.status === "ready").length;
}

export function restoreLine(report: RestoreReport): string {
  return `${report.restored} fichier(s) restauré(s) ; ${readyCount(report)} prêt(s).`;
}
