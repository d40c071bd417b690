// The coverage checker's records and rules: the core's listing and analysis of a folder, the
// checklist of moments pre-filled from the file names, and the wordings of times and durations.

import type { BadgeTone } from "../../shell/ui/Badge";

import type { CoverageSummary, FolderMediaEntry } from "../../services/commands.generated";

/** One picture of the folder, as the core lists it. */
export type FolderImage = FolderMediaEntry;

/** The core's reading of the capture times; times are "AAAA-MM-JJ HH:MM:SS". */
export type CoverageReport = CoverageSummary;

export interface Moment {
  label: string;
  keywords: string[];
}

export type MomentStatus = "to_verify" | "detected" | "missing" | "skipped";

export const STATUS_ORDER: readonly MomentStatus[] = ["to_verify", "detected", "missing", "skipped"];

export const STATUS_LOOK: Readonly<Record<MomentStatus, { label: string; tone: BadgeTone }>> = {
  to_verify: { label: "À vérifier", tone: "warning" },
  detected: { label: "Détecté", tone: "success" },
  missing: { label: "Manquant", tone: "danger" },
  skipped: { label: "Non pertinent", tone: "neutral" },
};

export const DEFAULT_MOMENTS: readonly Moment[] = [
  { label: "Robe", keywords: ["robe", "dress"] },
  { label: "Costume", keywords: ["costume", "suit", "groom"] },
  { label: "Alliances", keywords: ["alliance", "bague", "ring"] },
  { label: "Bouquet", keywords: ["bouquet", "fleur", "flower"] },
  { label: "Mairie", keywords: ["mairie", "civil"] },
  { label: "Cérémonie", keywords: ["ceremonie", "cérémonie", "eglise", "église", "ceremony"] },
  { label: "Baiser", keywords: ["baiser", "kiss", "bisou"] },
  { label: "Famille", keywords: ["famille", "family", "groupe"] },
  { label: "Couple", keywords: ["couple", "maries", "mariés"] },
  { label: "Décoration", keywords: ["deco", "décor", "decoration", "table"] },
  { label: "Entrée salle", keywords: ["entree", "entrée", "salle", "reception"] },
  { label: "Première danse", keywords: ["danse", "dance", "ouverture"] },
  { label: "Gâteau", keywords: ["gateau", "gâteau", "cake", "piece"] },
  { label: "Soirée", keywords: ["soiree", "soirée", "party", "fete", "fête"] },
];

/** Thumbnails are asked for the pictures of the groups of 8 that begin before position 60. */
export const THUMBNAIL_GROUP = 8;
export const THUMBNAIL_GROUPS_BEFORE = 60;

export const SCOPE_CHANGED_MESSAGE =
  "Projet actif modifié : analyse de couverture interrompue. Relancez-la depuis le projet concerné.";

/** The pictures whose lower-cased file name holds one of the moment's keywords, in listing order. */
export function suggestedPictures(images: readonly FolderImage[], moment: Moment): FolderImage[] {
  const keywords = moment.keywords.map((keyword) => keyword.toLowerCase());
  return images.filter((image) => {
    const name = image.fileName.toLowerCase();
    return keywords.some((keyword) => name.includes(keyword));
  });
}

/** The status chosen by hand, else "to verify" with a suggestion and "missing" without. */
export function momentStatus(
  moment: Moment,
  override: Readonly<Record<string, MomentStatus>>,
  suggestions: number,
): MomentStatus {
  return override[moment.label] ?? (suggestions > 0 ? "to_verify" : "missing");
}

export function nextStatus(status: MomentStatus): MomentStatus {
  return STATUS_ORDER[(STATUS_ORDER.indexOf(status) + 1) % STATUS_ORDER.length] ?? "to_verify";
}

/** The moments confirmed as detected among those not skipped, in whole percent; 0 when all are skipped. */
export function coveragePercent(statuses: readonly MomentStatus[]): number {
  const counted = statuses.filter((status) => status !== "skipped");
  if (counted.length === 0) return 0;
  return Math.round((counted.filter((status) => status === "detected").length / counted.length) * 100);
}

export function addMoment(items: readonly Moment[]): Moment[] {
  return [...items, { label: `Moment ${items.length + 1}`, keywords: [] }];
}

export function removeMoment(items: readonly Moment[], label: string): Moment[] {
  return items.filter((item) => item.label !== label);
}

/** "1h05" from 60 minutes on, else "45 min". */
export function durationText(minutes: number): string {
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, "0")}`;
}

/** The hour and minute of a capture time. */
export function clockText(time: string): string {
  return time.slice(11, 16);
}

/** The starts of the thumbnail groups of a listing of `count` pictures. */
export function thumbnailGroupStarts(count: number): number[] {
  const starts: number[] = [];
  for (let start = 0; start < THUMBNAIL_GROUPS_BEFORE && start < count; start += THUMBNAIL_GROUP) starts.push(start);
  return starts;
}
