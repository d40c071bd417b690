// Some replies of the core carry a tally as a JSON object whose keys the core chooses (the formats
// of a gallery, the folders of a sort). The contract cannot name those keys, so the page reads the
// object here rather than trusting its shape.

/** The name → count pairs of a tally, in the core's order; anything that is not a count is left out. */
export function readCounts(tally: unknown): Record<string, number> {
  if (typeof tally !== "object" || tally === null || Array.isArray(tally)) return {};
  const counts: Record<string, number> = {};
  for (const [name, count] of Object.entries(tally)) {
    if (typeof count === "number" && Number.isFinite(count)) counts[name] = count;
  }
  return counts;
}
