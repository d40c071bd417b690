// The rules of the project pages that hold no React: tabs, status labels, the media window and
// the wording of a scan's summary.

import type { BadgeTone } from "../../shell/ui";
import type { MediaExif, MediaFile, ScanSummary } from "../../services/commands.generated";

export const PROJECT_TABS = ["Vue d'ensemble", "Médias", "Rapports", "Historique"] as const;
export type ProjectTab = (typeof PROJECT_TABS)[number];

/** The tab named in the address, or the overview for a missing or unknown name. */
export function currentTab(value: string | null): ProjectTab {
  return PROJECT_TABS.find((tab) => tab === value) ?? "Vue d'ensemble";
}

export const PAGE_SIZE = 50;

/** "Page {k} · 50 éléments maximum" for a list offset. */
export function pageText(offset: number): string {
  return `Page ${Math.floor(offset / PAGE_SIZE) + 1} · ${PAGE_SIZE} éléments maximum`;
}

const OPERATION_STATUSES: Readonly<Record<string, { label: string; tone: BadgeTone }>> = {
  done: { label: "Terminé", tone: "success" },
  partial: { label: "Partiel", tone: "warning" },
  error: { label: "Échec", tone: "danger" },
  queued: { label: "En attente", tone: "warning" },
  running: { label: "En cours", tone: "warning" },
  cancelled: { label: "Annulé", tone: "warning" },
  interrupted: { label: "Interrompu", tone: "warning" },
};

/** An operation's status as the history shows it; an unknown word as it is, in the warning tone. */
export function operationStatus(status: string): { label: string; tone: BadgeTone } {
  return (
    (Object.hasOwn(OPERATION_STATUSES, status) ? OPERATION_STATUSES[status] : undefined) ?? {
      label: status,
      tone: "warning",
    }
  );
}

// ---------------------------------------------------------------------------------------------
// Media

export interface MediaKind {
  kind: string;
  label: string;
  tone: BadgeTone;
  glyph: string;
}

export const MEDIA_KINDS: readonly MediaKind[] = [
  { kind: "photo_raw", label: "RAW", tone: "premium", glyph: "▦" },
  { kind: "photo", label: "Photo", tone: "accent", glyph: "▦" },
  { kind: "video", label: "Vidéo", tone: "accent", glyph: "▶" },
  { kind: "audio", label: "Audio", tone: "warning", glyph: "♪" },
  { kind: "document", label: "Document", tone: "neutral", glyph: "¶" },
  { kind: "unknown", label: "Inconnu", tone: "neutral", glyph: "?" },
];

export function mediaKind(kind: string): MediaKind | undefined {
  return MEDIA_KINDS.find((entry) => entry.kind === kind);
}

export function kindLabel(kind: string): string {
  return mediaKind(kind)?.label ?? kind;
}

export const WINDOW_SIZE = 120;

export interface MediaWindow {
  filtered: MediaFile[];
  shown: MediaFile[];
  moreAfter: boolean;
}

/** The files of a filter, and the window of at most 120 of them that ends at `limit`. */
export function mediaWindow(files: readonly MediaFile[], filter: string, limit: number): MediaWindow {
  const filtered = filter === "ALL" ? [...files] : files.filter((file) => file.mediaType === filter);
  return {
    filtered,
    shown: filtered.slice(Math.max(0, limit - WINDOW_SIZE), limit),
    moreAfter: filtered.length > limit,
  };
}

export function countByKind(files: readonly MediaFile[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const file of files) counts.set(file.mediaType, (counts.get(file.mediaType) ?? 0) + 1);
  return counts;
}

/** Only a present photo or RAW file can have a picture. */
export function isPicturable(file: MediaFile): boolean {
  return !file.missing && (file.mediaType === "photo_raw" || file.mediaType === "photo");
}

/** What changes when the file's content or presence changes: a thumbnail known for it is stale then. */
export function fileIdentity(file: MediaFile): string {
  return [
    file.id,
    file.checksum ?? "",
    file.modifiedNs ?? "",
    String(file.sizeBytes),
    file.missing ? "missing" : "present",
  ].join(":");
}

export function summaryText(summary: ScanSummary): string {
  return `${summary.complete ? "Scan terminé" : "Scan incomplet"} : ${summary.total} fichier(s) trouvés, ${summary.inserted} nouveaux, ${summary.updated} modifiés, ${summary.missing} disparus.`;
}

/** EXIF worth showing: one of the camera, the capture time, the width, the ISO or the lens. */
export function hasUsableExif(exif: MediaExif | null): boolean {
  if (!exif) return false;
  return [exif.cameraModel, exif.capturedAt, exif.width, exif.iso, exif.lens].some(
    (value) => value !== null && value !== undefined && value !== "",
  );
}

/** The EXIF rows of the detail panel; a row without value is left out. */
export function exifRows(exif: MediaExif): Array<[string, string]> {
  const dimensions =
    exif.width !== null && exif.width !== undefined && exif.height !== null && exif.height !== undefined
      ? `${exif.width} × ${exif.height}`
      : null;
  const rows: Array<[string, string | number | null | undefined]> = [
    ["Appareil", exif.cameraModel],
    ["Marque", exif.cameraMake],
    ["Objectif", exif.lens],
    ["Prise de vue", exif.capturedAt],
    ["Dimensions", dimensions],
    ["ISO", exif.iso],
    ["Exposition", exif.exposure],
    ["Ouverture", exif.aperture],
    ["Focale", exif.focalLength],
  ];
  return rows
    .filter((row): row is [string, string | number] => row[1] !== null && row[1] !== undefined && row[1] !== "")
    .map(([label, value]) => [label, String(value)]);
}
