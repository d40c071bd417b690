// What the gallery upload verifier reads of the core's gallery check summary.

import type { GalleryCheckSummary, GalleryIssue } from "../../services/commands.generated";

export type { GalleryCheckSummary, GalleryIssue };

/** The errors and the warnings, each in the summary's order; another severity is in neither. */
export function splitIssues(issues: readonly GalleryIssue[]) {
  return {
    errors: issues.filter((issue) => issue.severity === "error"),
    warnings: issues.filter((issue) => issue.severity === "warning"),
  };
}
