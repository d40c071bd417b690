// What the card backup page shows of a backup, computed from the core's records.

import type {
  BackupFile,
  BackupSummary as CoreBackupSummary,
  RemovableVolume,
  StorageCheck,
} from "../../services/commands.generated";
import { failureText } from "../../services/ui";
import { formatBytes } from "../../shell/format";

export type { RemovableVolume, StorageCheck };

export type CopyStatus = "verified" | "already_present" | "exists_differs" | "checksum_mismatch" | "copy_failed";

/**
 * A summary as the page shows it: the core's record, where one stored by an earlier version may
 * lack its source and its inventory verdict (the history then says its check was limited).
 */
export type BackupSummary = Omit<CoreBackupSummary, "source" | "inventoryComplete"> &
  Partial<Pick<CoreBackupSummary, "source" | "inventoryComplete">>;

/** A summary as an earlier version stored it: some of its lists may be missing. */
export type StoredBackupSummary = Omit<BackupSummary, "destinations" | "issues" | "files" | "storageChecks"> & {
  destinations?: string[];
  issues?: BackupSummary["issues"];
  files?: (Omit<BackupFile, "dests"> & { dests?: BackupFile["dests"] })[];
  storageChecks?: StorageCheck[];
};

/**
 * A summary as the page can show it. Summaries stored by an earlier version may lack some lists
 * (their form predates the space checks): those read as empty instead of breaking the page.
 */
export function readBackupSummary(received: StoredBackupSummary): BackupSummary {
  const files = (received.files ?? []).map((file) => ({ ...file, dests: file.dests ?? [] }));
  return {
    ...received,
    destinations: received.destinations ?? [],
    issues: received.issues ?? [],
    files,
    storageChecks: received.storageChecks ?? [],
  };
}

export type BadgeTone = "success" | "warning" | "danger";

export const COPY_STATUS: Readonly<Record<CopyStatus, { label: string; tone: BadgeTone }>> = {
  verified: { label: "Vérifié", tone: "success" },
  already_present: { label: "Déjà sauvegardé", tone: "success" },
  exists_differs: { label: "Existe (différent)", tone: "warning" },
  checksum_mismatch: { label: "Checksum différent", tone: "danger" },
  copy_failed: { label: "Échec copie", tone: "danger" },
};

/** A status this version does not know is shown as its word, as a problem. */
export function copyStatus(status: string): { label: string; tone: BadgeTone } {
  return Object.hasOwn(COPY_STATUS, status) ? COPY_STATUS[status as CopyStatus] : { label: status, tone: "danger" };
}

export function isBlank(text: string): boolean {
  return text.trim() === "";
}

/** The destinations sent: the main one then the safety one, blank ones left out, each as typed. */
export function destinationList(main: string, safety: string): string[] {
  return [main, safety].filter((destination) => !isBlank(destination));
}

export function canLaunch(source: string, main: string, safety: string, busy: boolean): boolean {
  return !busy && !isBlank(source) && destinationList(main, safety).length > 0;
}

/** Exactly one destination: a failing disk would leave no second copy. */
export function warnsSingleDestination(main: string, safety: string): boolean {
  return destinationList(main, safety).length === 1;
}

/** "{free} / {size} Go libres" with one decimal and a full stop. */
export function volumeSpaceText(volume: RemovableVolume): string {
  return `${volume.freeGb.toFixed(1)} / ${volume.sizeGb.toFixed(1)} Go libres`;
}

export interface Verdict {
  verified: boolean;
  nothingToDo: boolean;
  title: string;
}

/** Verified: a complete inventory, no copy to examine and no destination refused for space. */
export function backupVerdict(summary: BackupSummary): Verdict {
  const verified =
    summary.inventoryComplete === true &&
    summary.failed === 0 &&
    !summary.storageChecks.some((check) => check.status === "blocked");
  const nothingToDo = verified && summary.totalFiles === 0;
  let title = "! Sauvegarde partielle";
  if (summary.inventoryComplete === undefined || summary.inventoryComplete === null)
    title = "Vérification historique limitée";
  else if (nothingToDo) title = "Rien à sauvegarder";
  else if (verified) title = "✓ Sauvegarde vérifiée";
  return { verified, nothingToDo, title };
}

export function summaryText(summary: BackupSummary): string {
  return (
    `${summary.totalFiles} fichier(s) × ${summary.destinations.length} destination(s). ` +
    "Les copies comptées comme vérifiées ont été comparées par empreinte SHA-256. " +
    "L'indépendance matérielle des destinations reste à vérifier."
  );
}

export interface ProblemRow {
  key: string;
  relPath: string;
  destination: string;
  status: string;
  error: string | null;
}

/** Every copy that is neither verified nor already there, file by file in the summary's order. */
export function problemRows(summary: BackupSummary): ProblemRow[] {
  const rows: ProblemRow[] = [];
  summary.files.forEach((file, fileIndex) => {
    for (const copy of file.dests) {
      if (copy.status === "verified" || copy.status === "already_present") continue;
      rows.push({
        key: `${fileIndex}:${copy.destIndex}`,
        relPath: file.relPath,
        destination: summary.destinations[copy.destIndex] ?? "—",
        status: copy.status,
        error: copy.error,
      });
    }
  });
  return rows;
}

/** "{file system} · {free} libres · {required} requis avec réserve." */
export function storageCheckFacts(check: StorageCheck): string {
  const fileSystem = check.fileSystem ?? "Système de fichiers inconnu";
  const free =
    check.freeBytes === null || check.freeBytes === undefined
      ? "Espace libre inconnu"
      : `${formatBytes(check.freeBytes)} libres`;
  return `${fileSystem} · ${free} · ${formatBytes(check.requiredBytes)} requis avec réserve.`;
}

export function totalSizeText(summary: BackupSummary): string {
  const total = summary.files.reduce((sum, file) => sum + file.sizeBytes, 0);
  return `Taille totale sauvegardée : ${formatBytes(total)}. Un rapport détaillé a été enregistré dans l'historique du studio.`;
}

/**
 * The toast text of a failed backup: the page's own wording when a destination lies in the card,
 * else the failure's own text (other codes, such as overlapping destinations, are shown as sent).
 */
export function backupFailureText(error: unknown): string {
  const text = failureText(error);
  if (text.includes("BACKUP_DEST_EQUALS_SOURCE")) {
    return "Destination refusée : elle correspond à la carte source (ou est imbriquée). Choisissez un autre disque.";
  }
  return text;
}
