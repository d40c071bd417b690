// What the delivery checker page reads of the core's delivery report, and the rules of its form.

import type { DeliveryItem, DeliveryReport } from "../../services/commands.generated";
import type { BadgeTone } from "../../shell/ui";

export type { DeliveryItem, DeliveryReport };

export type Tone = "safe" | "warn" | "danger";

interface ConformityLook {
  label: string;
  badge: BadgeTone;
  colour: Tone;
}

interface ItemStatusLook extends ConformityLook {
  mark: string;
}

const CONFORMITY = {
  conforme: { label: "Conforme", badge: "success", colour: "safe" },
  partiel: { label: "Partiel", badge: "warning", colour: "warn" },
  non_conforme: { label: "Non conforme", badge: "danger", colour: "danger" },
} as const satisfies Record<string, ConformityLook>;

const ITEM_STATUS = {
  present: { label: "Présent", badge: "success", mark: "✓", colour: "safe" },
  partial: { label: "Partiel", badge: "warning", mark: "~", colour: "warn" },
  missing: { label: "Manquant", badge: "danger", mark: "✕", colour: "danger" },
  unqualified: { label: "Non qualifié", badge: "warning", mark: "?", colour: "danger" },
} as const satisfies Record<string, ItemStatusLook>;

export type Conformity = keyof typeof CONFORMITY;
export type ItemStatus = keyof typeof ITEM_STATUS;

export function isConformity(conformity: string): conformity is Conformity {
  return Object.hasOwn(CONFORMITY, conformity);
}

export function isItemStatus(status: string): status is ItemStatus {
  return Object.hasOwn(ITEM_STATUS, status);
}

/** How a conformity is shown; one this version does not know is shown as its word, as a problem. */
export function conformityLook(conformity: string): ConformityLook {
  return isConformity(conformity) ? CONFORMITY[conformity] : { label: conformity, badge: "danger", colour: "danger" };
}

/** How a deliverable's status is shown; one this version does not know is shown as its word, as a problem. */
export function itemStatusLook(status: string): ItemStatusLook {
  return isItemStatus(status) ? ITEM_STATUS[status] : { label: status, badge: "danger", mark: "?", colour: "danger" };
}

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
