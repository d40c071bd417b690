// What the gallery upload verifier reads of the core's gallery check summary.

export interface GalleryIssue {
  file: string;
  severity: string;
  code: string;
  message: string;
}

export interface GalleryCheckSummary {
  totalFiles: number;
  totalBytes: number;
  errors: number;
  warnings: number;
  cleanFiles: number;
  score: number;
  ready: boolean;
  issues: GalleryIssue[];
}

/** The errors and the warnings, each in the summary's order; another severity is in neither. */
export function splitIssues(issues: readonly GalleryIssue[]) {
  return {
    errors: issues.filter((issue) => issue.severity === "error"),
    warnings: issues.filter((issue) => issue.severity === "warning"),
  };
}
