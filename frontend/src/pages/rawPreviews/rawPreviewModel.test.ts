import { describe, expect, it } from "vitest";
import { extractButtonLabel, extractionTitle, previewCounts, type RawPreviewEntry } from "./rawPreviewModel";

function entry(previewStatus: RawPreviewEntry["previewStatus"]): RawPreviewEntry {
  return {
    path: `/raw/${previewStatus}.CR2`,
    fileName: `${previewStatus}.CR2`,
    sizeBytes: 1,
    hasPreview: previewStatus === "available",
    previewStatus,
    error: previewStatus === "error" ? "illisible" : null,
    scanWindowBytes: 12 * 1024 * 1024,
  };
}

describe("RAW preview counts", () => {
  it("splits the files into previews, read errors and the rest", () => {
    const entries = [entry("available"), entry("available"), entry("error"), entry("not_found_in_window")];
    expect(previewCounts(entries)).toEqual({ withPreview: 2, readErrors: 1, withoutPreview: 1 });
    expect(previewCounts([])).toEqual({ withPreview: 0, readErrors: 0, withoutPreview: 0 });
  });

  it("words the button and the result", () => {
    expect(extractButtonLabel(3, false)).toBe("Extraire 3 aperçu(s)");
    expect(extractButtonLabel(3, true)).toBe("Extraction…");
    const report = {
      destDir: "/out",
      total: 3,
      extracted: 2,
      noPreview: 1,
      failed: 0,
      errors: [],
      scanWindowBytes: 12 * 1024 * 1024,
    };
    expect(extractionTitle(report)).toBe("✓ Extraction terminée");
    expect(extractionTitle({ ...report, failed: 1 })).toBe("! Extraction partielle");
  });
});
