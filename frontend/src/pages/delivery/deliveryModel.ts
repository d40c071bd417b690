// What the delivery checker page reads of the core's delivery report, and the rules of its form.

import type { BadgeTone } from "../../shell/ui";

export type Conformity = "conforme" | "partiel" | "non_conforme";
export type ItemStatus = "present" | "partial" | "missing" | "unqualified";

export interface DeliveryItem {
  key: string;
  label: string;
  status: ItemStatus;
  required: boolean;
  foundCount: number;
  qualificationMessage: string;
}

export interface DeliveryReport {
  conformity: Conformity;
  items: DeliveryItem[];
  missingRequired: string[];
}

export type Tone = "safe" | "warn" | "danger";

export const CONFORMITY: Readonly<Record<Conformity, { label: string; badge: BadgeTone; colour: Tone }>> = {
  conforme: { label: "Conforme", badge: "success", colour: "safe" },
  partiel: { label: "Partiel", badge: "warning", colour: "warn" },
  non_conforme: { label: "Non conforme", badge: "danger", colour: "danger" },
};

export const ITEM_STATUS: Readonly<Record<ItemStatus, { label: string; badge: BadgeTone; mark: string; colour: Tone }>> = {
  present: { label: "Présent", badge: "success", mark: "✓", colour: "safe" },
  partial: { label: "Partiel", badge: "warning", mark: "~", colour: "warn" },
  missing: { label: "Manquant", badge: "danger", mark: "✕", colour: "danger" },
  unqualified: { label: "Non qualifié", badge: "warning", mark: "?", colour: "danger" },
};

/** A typed edge as a whole number of pixels, or null for anything else ("", "2400.5", "-3"). */
function wholePixels(text: string): number | null {
  const trimmed = text.trim();
  return /^\d+$/.test(trimmed) ? Number(trimmed) : null;
}

/**
 * The contract's minimum size: null when both edges are empty, the two numbers when both are whole
 * with 0 < short ≤ long, and "invalid" otherwise (the check then stays disabled).
 */
export function photoRequirements(longEdge: string, shortEdge: string) {
  if (longEdge.trim() === "" && shortEdge.trim() === "") return null;
  const minLongEdge = wholePixels(longEdge);
  const minShortEdge = wholePixels(shortEdge);
  if (minLongEdge === null || minShortEdge === null || minShortEdge < 1 || minLongEdge < minShortEdge) return "invalid";
  return { minLongEdge, minShortEdge };
}

export function canCheck(folder: string, busy: boolean, longEdge: string, shortEdge: string): boolean {
  return folder !== "" && !busy && photoRequirements(longEdge, shortEdge) !== "invalid";
}

/** The inputs a report was made for; a report is shown only while they are unchanged. */
export function deliveryInputsKey(folder: string, preset: string, longEdge: string, shortEdge: string): string {
  return JSON.stringify([folder, preset, longEdge, shortEdge]);
}
