// What the web optimiser page reads of the core's plan and summary, and the rules of its display.

import type { OptimizePlanEntry, OptimizeSummary } from "../../services/commands.generated";

/** One picture of the preview: its source, its new name and its weight. */
export type PlanEntry = OptimizePlanEntry;

export type { OptimizeSummary };

/** The inputs a preview or a summary was made for; either is shown only while they are unchanged. */
export function optimizerInputsKey(source: string, dest: string, preset: string, prefix: string): string {
  return JSON.stringify([source, dest, preset, prefix]);
}

/** The weight saved, in whole per cent (halves upwards); 0 without original bytes. */
export function weightSaving(originalBytes: number, newBytes: number): number {
  if (originalBytes <= 0) return 0;
  return Math.floor((1 - newBytes / originalBytes) * 100 + 0.5);
}

export function canLaunch(source: string, dest: string): boolean {
  return source.trim() !== "" && dest.trim() !== "";
}

/** The last component of a path, for the tables that give the full path as tooltip. */
export function lastComponent(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== "");
  return parts.at(-1) ?? path;
}
