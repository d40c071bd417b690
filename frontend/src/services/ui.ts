// Services every page uses the same way: wording of errors, toasts, folder pickers, the shared
// thumbnail queue, and the labels of stored reports.

import { useCallback } from "react";
import { openDialog, type OpenDialogOptions, type OpenDialogResult } from "../platform";
import { formatCount } from "../shell/format";
import { callCommand, invokeCommand, useProgressEvents, type ProgressPayload, type ProgressSubscribe } from "./bridge";
import { useToast, type ToastInput } from "./toasts";

export { ToastProvider, useToast, type Toast, type ToastInput, type ToastTone, type ToastApi } from "./toasts";

// ---------------------------------------------------------------------------------------------
// Errors

/** The text of any failure: a text itself, an error's message, or the value as text. */
export function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// Longest code first, so that "BACKUP_DEST_EQUALS_SOURCE" is never read as "DEST_EQUALS_SOURCE".
const ERROR_CODE_WORDINGS: ReadonlyArray<readonly [string, string]> = [
  ["BACKUP_DEST_EQUALS_SOURCE", "Destination refusée : elle correspond à la carte source. Choisissez un autre disque."],
  [
    "PATH_OUTSIDE_SOURCE",
    "Opération refusée : un fichier ne provient pas du dossier analysé. Relancez l'analyse puis réessayez.",
  ],
  [
    "DEST_EQUALS_SOURCE",
    "Destination refusée : elle correspond au dossier source (ou lui est imbriquée). Choisissez un autre emplacement.",
  ],
];

/** The text to show for a failure: the French wording of a known code it contains, else its text. */
export function errorText(error: unknown): string {
  const text = failureText(error);
  for (const [code, wording] of ERROR_CODE_WORDINGS) if (text.includes(code)) return wording;
  return text;
}

export type UpdatePhase = "check" | "install";

const UPDATE_WORDINGS: Record<string, string> = {
  UPDATE_NETWORK: "Impossible de joindre le serveur de mises à jour. Vérifiez votre connexion internet.",
  UPDATE_PACKAGE_UNAVAILABLE: "Le fichier de mise à jour est introuvable sur le serveur. Réessayez plus tard.",
  UPDATE_MANIFEST_UNAVAILABLE:
    "Aucune information de mise à jour n’est disponible pour le moment. Réessayez plus tard.",
  UPDATE_SIGNATURE_INVALID: "La mise à jour proposée n’est pas authentique : elle a été refusée.",
};

/** The wording of an update failure: a message for the user and the core's text as detail. */
export function updateErrorText(error: unknown, phase: UpdatePhase): { message: string; detail: string | null } {
  const text = failureText(error);
  const match = /^([A-Z_]+):\s*/.exec(text);
  const code = match?.[1] ?? null;
  const rest = match ? text.slice(match[0].length) : text;
  if (code === "UPDATE_BLOCKED_ACTIVE_OPERATION") return { message: rest, detail: null };
  const known = code === null ? undefined : UPDATE_WORDINGS[code];
  if (known) return { message: known, detail: rest };
  const fallback =
    phase === "check" ? "La recherche de mise à jour a échoué." : "L’installation de la mise à jour a échoué.";
  return { message: fallback, detail: rest };
}

// ---------------------------------------------------------------------------------------------
// Toasts built here

/** The toast of an export result: partial and failed exports stay until closed. */
export function exportToast(exported: number, failed: number, destination: string): ToastInput {
  const message = `${exported} fichier(s) exporté(s), ${failed} échec(s). Destination : ${destination}`;
  if (failed > 0 && exported > 0) return { tone: "warn", title: "Export partiel", message, duration: 0 };
  if (failed > 0) return { tone: "danger", title: "Export échoué", message, duration: 0 };
  if (exported > 0) return { tone: "safe", title: "Export terminé", message, duration: 4200 };
  return { tone: "info", title: "Aucun fichier exporté", message, duration: 4200 };
}

export type ScoreTone = "success" | "warning" | "danger";

export function scoreLabel(score: number): { label: string; tone: ScoreTone } {
  if (score >= 75) return { label: "Très bon", tone: "success" };
  if (score >= 60) return { label: "Correct", tone: "success" };
  if (score >= 40) return { label: "À vérifier", tone: "warning" };
  return { label: "Faible", tone: "danger" };
}

// ---------------------------------------------------------------------------------------------
// Folder pickers

/** The native open dialog; null when the user cancels. */
export function pickFolder(options: OpenDialogOptions = {}): Promise<OpenDialogResult> {
  return openDialog(options);
}

/** A folder dialog for an export, starting at the studio's default export folder when it has one. */
export async function pickExportFolder(title: string): Promise<string | null> {
  let defaultPath = "";
  try {
    defaultPath = (await invokeCommand("get_studio_settings")).defaultExportFolder ?? "";
  } catch {
    // Without settings the dialog opens where the system chooses.
  }
  const options: OpenDialogOptions = { title, directory: true };
  if (defaultPath !== "") options.defaultPath = defaultPath;
  const chosen = await pickFolder(options);
  return typeof chosen === "string" ? chosen : null;
}

/** A long command's progress followed while the page is mounted; a failed subscription says so in a toast. */
export function useShownProgress(subscribe: ProgressSubscribe, onProgress: (payload: ProgressPayload) => void): void {
  const { error: showError } = useToast();
  useProgressEvents(subscribe, onProgress, (failure) => showError("Progression indisponible", errorText(failure)));
}

/**
 * What a "choose a folder" button does: the folder dialog with the title (`chooseFolder`), or the
 * export dialog that starts at the studio's export folder (`chooseExportFolder`), then the chosen
 * folder handed to `take`. Cancelling does nothing; a failure shows an "Erreur" toast.
 */
export function useFolderChoice() {
  const { error: showError } = useToast();
  const chooseFolder = useCallback(
    (title: string, take: (folder: string) => void) => {
      pickFolder({ title, directory: true }).then(
        (chosen) => typeof chosen === "string" && take(chosen),
        (failure: unknown) => showError("Erreur", errorText(failure)),
      );
    },
    [showError],
  );
  const chooseExportFolder = useCallback(
    (title: string, take: (folder: string) => void) => {
      pickExportFolder(title).then(
        (chosen) => chosen !== null && take(chosen),
        (failure: unknown) => showError("Erreur", errorText(failure)),
      );
    },
    [showError],
  );
  return { chooseFolder, chooseExportFolder };
}

// ---------------------------------------------------------------------------------------------
// Thumbnails

export const RAW_EXTENSIONS: ReadonlySet<string> = new Set(["CR2", "CR3", "ARW", "DNG", "NEF", "GPR"]);
const THUMBNAIL_CONCURRENCY = 2;

/** The arguments of `get_media_thumbnail` for a file. */
export function thumbnailArgs(path: string, mediaType?: string, sizeBytes = 0) {
  const dot = path.lastIndexOf(".");
  const extension = dot < 0 ? "" : path.slice(dot + 1).toUpperCase();
  const kind = mediaType ?? (RAW_EXTENSIONS.has(extension) ? "photo_raw" : "photo");
  return { filePath: path, mediaType: kind, extension, sizeBytes };
}

const thumbnailQueue: Array<() => Promise<void>> = [];
let thumbnailsRunning = 0;

function startNextThumbnail(): void {
  while (thumbnailsRunning < THUMBNAIL_CONCURRENCY) {
    const task = thumbnailQueue.shift();
    if (!task) return;
    thumbnailsRunning += 1;
    void task().finally(() => {
      thumbnailsRunning -= 1;
      startNextThumbnail();
    });
  }
}

/**
 * Queues a thumbnail load; at most two run at once across the whole interface, first in, first
 * out. `stillWanted` is asked when the load's turn comes: a thumbnail that was removed or changed
 * meanwhile costs nothing but its queue slot. Resolves with the picture address, or null when the
 * load was skipped or the core has no picture for the file; rejects when the core fails.
 */
export function loadThumbnail(
  path: string,
  options: { mediaType?: string; sizeBytes?: number; stillWanted?: () => boolean } = {},
): Promise<string | null> {
  return new Promise((resolve, reject) => {
    thumbnailQueue.push(async () => {
      if (options.stillWanted && !options.stillWanted()) {
        resolve(null);
        return;
      }
      try {
        resolve(await callCommand("get_media_thumbnail", thumbnailArgs(path, options.mediaType, options.sizeBytes)));
      } catch (error) {
        reject(error);
      }
    });
    startNextThumbnail();
  });
}

// ---------------------------------------------------------------------------------------------
// Stored reports

export const REPORT_FIELD_LABELS: Readonly<Record<string, string>> = {
  conformity: "Conformité",
  preset: "Preset",
  root: "Dossier contrôlé",
  source: "Source",
  dest: "Destination",
  destDir: "Dossier de destination",
  total: "Fichiers examinés",
  copied: "Fichiers copiés",
  done: "Fichiers traités",
  failed: "Échecs",
  complete: "Inventaire complet",
  inventoryComplete: "Inventaire complet",
  missingRequired: "Livrables requis manquants",
  items: "Éléments",
  results: "Résultats",
  errors: "Erreurs",
  destination: "Destination",
  target: "Destination",
  message: "Détail",
  summary: "Synthèse",
  status: "Statut",
  qualification: "Qualification",
  qualificationMessage: "Détail de qualification",
  foundCount: "Nombre trouvé",
  required: "Obligatoire",
  files: "Fichiers",
  paths: "Chemins",
  createdAt: "Création",
  photoRequirements: "Critères photographiques",
  minLongEdge: "Grand côté minimum",
  minShortEdge: "Petit côté minimum",
  label: "Libellé",
  path: "Chemin",
  projectId: "Projet",
  sourceRoot: "Dossier source",
  inserted: "Nouveaux fichiers",
  updated: "Fichiers modifiés",
  missing: "Fichiers absents",
  code: "Type d’erreur",
};

export const REPORT_VALUE_LABELS: Readonly<Record<string, string>> = {
  conforme: "Conforme au contrôle enregistré",
  partiel: "Partiel",
  non_conforme: "Non conforme",
  present: "Présent",
  missing: "Absent",
  qualified: "Qualifié",
  unqualified: "Non qualifié",
  not_checked: "Non contrôlé",
  done: "Terminé",
  partial: "Partiel",
  error: "Échec",
  interrupted: "Interrompu",
  cancelled: "Annulé",
  queued: "En attente",
  running: "En cours",
};

export function reportFieldLabel(key: string): string {
  return Object.hasOwn(REPORT_FIELD_LABELS, key) ? (REPORT_FIELD_LABELS[key] as string) : key;
}

/** The text of a report value that is not a list or an object. */
export function reportScalarText(value: string | number | boolean | null): string {
  if (value === null) return "Non renseigné";
  if (typeof value === "boolean") return value ? "Oui" : "Non";
  if (typeof value === "number") return String(value);
  if (value.startsWith("data:")) {
    return `Contenu intégré (${formatCount(value.length)} caractères), disponible dans le JSON complet.`;
  }
  return Object.hasOwn(REPORT_VALUE_LABELS, value) ? (REPORT_VALUE_LABELS[value] as string) : value;
}

/** Pages of a list: at least one; `page` clamped to the last. */
export function pageRange(total: number, pageSize: number, page: number) {
  const pages = Math.max(1, Math.ceil(total / pageSize));
  const current = Math.min(Math.max(0, page), pages - 1);
  const first = current * pageSize + 1;
  const last = Math.min(total, (current + 1) * pageSize);
  return { pages, current, first, last };
}
