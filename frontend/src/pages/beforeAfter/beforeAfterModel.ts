// The pairing of the originals with their retouched versions as the core returns it, and the
// choices of the comparison: which pair is shown and in which composite format.

import type { BeforeAfterMatch, BeforeAfterPair } from "../../services/commands.generated";

export type { BeforeAfterMatch, BeforeAfterPair };

/** A pairing with the folders it was made for. */
export interface PairingReport {
  inputsKey: string;
  match: BeforeAfterMatch;
}

export const LAYOUTS = [
  { layout: "square", label: "Carré (1:1)" },
  { layout: "portrait", label: "Portrait (4:5)" },
  { layout: "story", label: "Story (9:16)" },
  { layout: "landscape", label: "Paysage (16:9)" },
] as const;

export type Layout = (typeof LAYOUTS)[number]["layout"];

export function inputsKey(before: string, after: string): string {
  return JSON.stringify([before, after]);
}

export function compositeKey(pair: BeforeAfterPair, layout: Layout, vertical: boolean): string {
  return JSON.stringify([pair.before, pair.after, layout, vertical]);
}

/** The report while it still describes the two folders chosen; otherwise none. */
export function validReport(report: PairingReport | null, before: string, after: string): BeforeAfterMatch | null {
  return report !== null && report.inputsKey === inputsKey(before, after) ? report.match : null;
}

export function matchedPairs(match: BeforeAfterMatch | null): BeforeAfterPair[] {
  return match?.pairs.filter((pair) => pair.status === "matched") ?? [];
}

/** The shown pair while the report still holds it. */
export function validSelection(match: BeforeAfterMatch | null, sel: BeforeAfterPair | null): BeforeAfterPair | null {
  if (match === null || sel === null) return null;
  const same = match.pairs.some(
    (pair) => pair.stem === sel.stem && pair.before === sel.before && pair.after === sel.after,
  );
  return same ? sel : null;
}

export function incompleteText(pair: BeforeAfterPair): string {
  return pair.status === "missing_after" ? "sans version retouchée" : "sans original";
}

/**
 * Runs tasks one at a time, each after the previous one ended whatever its outcome; a task whose
 * `wanted` says no when its turn comes is dropped without running.
 */
export function createSerialQueue() {
  let tail: Promise<unknown> = Promise.resolve();
  return function enqueue<T>(wanted: () => boolean, task: () => Promise<T>): Promise<T | undefined> {
    const run = tail.then(() => (wanted() ? task() : undefined));
    tail = run.catch(() => undefined);
    return run;
  };
}
