// The RAW preview extractor's records and wordings: what the scan says of each RAW file, what an
// extraction did, and the counts and texts the page derives from them.

import { callCommand, progressSubscriber } from "../../services/bridge";
import type { RawExtractionSummary, RawPreviewProbe } from "../../services/commands.generated";

/** The search window of the core, a fixed figure of the wordings (12 × 1024 × 1024 bytes). */
export const SCAN_WINDOW_TEXT = "12 premiers Mio";
export const NO_PREVIEW_IN_WINDOW = `Aucun aperçu trouvé dans les ${SCAN_WINDOW_TEXT}.`;

/** One RAW file of the last scan. */
export type RawPreviewEntry = RawPreviewProbe;

/** What an extraction did. */
export type RawExtractionReport = RawExtractionSummary;

export const subscribeRawProgress = progressSubscriber("raw://progress");

export function scanRawPreviews(folder: string): Promise<RawPreviewEntry[]> {
  return callCommand("scan_raw_previews", { folder });
}

export function extractRawPreviews(folder: string, dest: string): Promise<RawExtractionReport> {
  return callCommand("extract_raw_previews", { folder, dest });
}

export interface PreviewCounts {
  withPreview: number;
  readErrors: number;
  withoutPreview: number;
}

/** Files with a preview, files the core could not read or decode, and all the others. */
export function previewCounts(entries: readonly RawPreviewEntry[]): PreviewCounts {
  const withPreview = entries.filter((entry) => entry.hasPreview).length;
  const readErrors = entries.filter((entry) => entry.previewStatus === "error").length;
  return { withPreview, readErrors, withoutPreview: entries.length - withPreview - readErrors };
}

export function extractButtonLabel(withPreview: number, busy: boolean): string {
  return busy ? "Extraction…" : `Extraire ${withPreview} aperçu(s)`;
}

export function extractionTitle(report: RawExtractionReport): string {
  return report.failed === 0 ? "✓ Extraction terminée" : "! Extraction partielle";
}

export function withoutPreviewText(count: number): string {
  return `${count} sans aperçu trouvé dans les ${SCAN_WINDOW_TEXT}`;
}
