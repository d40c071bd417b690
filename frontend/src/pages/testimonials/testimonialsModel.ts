// Testimonials: the themes offered, the pictures offered for association, and how an export's
// outcome is told.

import type { FolderMediaEntry, Testimonial, TestimonialExportSummary } from "../../services/commands.generated";
import { exportToast, type ToastInput } from "../../services/ui";

export type { Testimonial };

export const THEMES = ["Émotion", "Professionnalisme", "Teaser live", "Qualité photo"] as const;

/** Only the first pictures of a folder are offered for association, and get a thumbnail. */
export const OFFERED_PICTURES = 48;
/** Thumbnails are asked for by groups of this many at once. */
export const THUMBNAIL_GROUP = 8;

/** A picture of the chosen folder, as the core lists it. */
export type FolderPicture = FolderMediaEntry;

/**
 * What the outcome of an export reads of the core's summary. Only the copied count and the folder
 * are relied on: a reply without the other figures is still told, never taken for a success.
 */
export type TestimonialExport = Pick<TestimonialExportSummary, "photosCopied" | "destDir"> &
  Partial<Pick<TestimonialExportSummary, "failed" | "manifestError" | "markdownPath">>;

/** Adds the item at the end, or takes it out when it is there: the order of choice is kept. */
export function toggled(list: readonly string[], item: string): string[] {
  return list.includes(item) ? list.filter((one) => one !== item) : [...list, item];
}

/** Failures of an export: the most of the failed copies, the photos not copied, and a sheet not written. */
export function exportFailures(summary: TestimonialExport, photoCount: number): number {
  return Math.max(summary.failed ?? 0, photoCount - summary.photosCopied, summary.manifestError ? 1 : 0);
}

export function exportOutcomeToast(summary: TestimonialExport, photoCount: number): ToastInput {
  const failures = exportFailures(summary, photoCount);
  if (failures > 0) return exportToast(summary.photosCopied, failures, summary.destDir);
  return {
    tone: "safe",
    title: `Témoignage exporté (${summary.photosCopied} photo(s)) → ${summary.markdownPath ?? ""}`,
  };
}

/** The groups in which the thumbnails of the offered pictures are asked for. */
export function thumbnailGroups<T>(pictures: readonly T[]): T[][] {
  const offered = pictures.slice(0, OFFERED_PICTURES);
  const groups: T[][] = [];
  for (let start = 0; start < offered.length; start += THUMBNAIL_GROUP)
    groups.push(offered.slice(start, start + THUMBNAIL_GROUP));
  return groups;
}
