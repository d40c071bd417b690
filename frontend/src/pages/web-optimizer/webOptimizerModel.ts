// What the web optimiser page reads of the core's plan and summary, and the rules of its display.

export interface PlanEntry {
  source: string;
  seoName: string;
  originalBytes: number;
}

export interface OptimizeResult {
  source: string;
  ok: boolean;
  error: string | null;
}

export interface OptimizeSummary {
  done: number;
  failed: number;
  originalBytes: number;
  newBytes: number;
  results: OptimizeResult[];
}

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
