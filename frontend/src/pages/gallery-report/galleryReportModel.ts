// What the gallery report page reads of the core's gallery summary, and how its bands are drawn.

import type { GalleryQualitySummary, QualityBands } from "../../services/commands.generated";

export type { QualityBands };

/** The core's summary of a gallery, as the page keeps it. */
export type GallerySummary = GalleryQualitySummary;

/** The number of pictures of each format (upper-cased extension), in the core's order. */
export function formatCounts(summary: Pick<GallerySummary, "byFormat">): [string, number][] {
  return Object.entries(summary.byFormat);
}

/** The bands in the order shown, each with its label and bar colour. */
export const BANDS: ReadonlyArray<{ key: keyof QualityBands; label: string; colour: string }> = [
  { key: "excellent", label: "Excellent", colour: "var(--color-safe)" },
  { key: "tresBon", label: "Très bon", colour: "#4ade80" },
  { key: "correct", label: "Correct", colour: "var(--color-accent)" },
  { key: "aVerifier", label: "À vérifier", colour: "var(--color-warn)" },
  { key: "faible", label: "Faible", colour: "var(--color-danger)" },
];

/** Each band's bar length in per cent of the fullest band (taken as at least 1). */
export function bandWidths(bands: QualityBands): Record<keyof QualityBands, number> {
  const fullest = Math.max(1, ...BANDS.map(({ key }) => bands[key]));
  const widths = {} as Record<keyof QualityBands, number>;
  for (const { key } of BANDS) widths[key] = (bands[key] / fullest) * 100;
  return widths;
}
