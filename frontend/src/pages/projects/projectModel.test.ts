import { describe, expect, it } from "vitest";
import type { MediaFile } from "../../services/commands.generated";
import {
  currentTab,
  exifRows,
  hasUsableExif,
  mediaWindow,
  operationStatus,
  pageText,
  summaryText,
} from "./projectModel";

function photo(index: number, mediaType = "photo"): MediaFile {
  return {
    id: `f${index}`,
    filePath: `/r/${index}.jpg`,
    fileName: `${index}.jpg`,
    extension: "JPG",
    mediaType,
    sizeBytes: 1,
    status: "imported",
    missing: false,
  };
}

describe("project pages", () => {
  it("opens the overview for a missing or unknown tab", () => {
    expect(currentTab(null)).toBe("Vue d'ensemble");
    expect(currentTab("Bidon")).toBe("Vue d'ensemble");
    expect(currentTab("Médias")).toBe("Médias");
  });

  it("numbers pages of 50 from 1", () => {
    expect(pageText(0)).toBe("Page 1 · 50 éléments maximum");
    expect(pageText(100)).toBe("Page 3 · 50 éléments maximum");
  });

  it("shows an unknown status as it is, in the warning tone", () => {
    expect(operationStatus("partial")).toEqual({ label: "Partiel", tone: "warning" });
    expect(operationStatus("error")).toEqual({ label: "Échec", tone: "danger" });
    expect(operationStatus("bizarre")).toEqual({ label: "bizarre", tone: "warning" });
  });

  it("windows 250 photos by 120", () => {
    const files = Array.from({ length: 250 }, (_, i) => photo(i));
    const first = mediaWindow(files, "ALL", 120);
    expect(first.shown.map((f) => f.id)[0]).toBe("f0");
    expect(first.shown).toHaveLength(120);
    expect(first.moreAfter).toBe(true);
    const second = mediaWindow(files, "ALL", 240);
    expect(second.shown[0]?.id).toBe("f120");
    const last = mediaWindow(files, "ALL", 360);
    expect(last.shown).toHaveLength(10);
    expect(last.moreAfter).toBe(false);
    expect(mediaWindow([photo(1), photo(2, "video")], "video", 120).shown.map((f) => f.id)).toEqual(["f2"]);
  });

  it("words a scan summary", () => {
    expect(
      summaryText({
        complete: false,
        total: 3,
        inserted: 1,
        alreadyKnown: 0,
        updated: 2,
        missing: 0,
        errors: [],
        byType: {},
      }),
    ).toBe("Scan incomplet : 3 fichier(s) trouvés, 1 nouveaux, 2 modifiés, 0 disparus.");
  });

  it("needs more than an exposure to call EXIF usable", () => {
    expect(hasUsableExif({ exposure: "1/250 s" })).toBe(false);
    expect(hasUsableExif({ iso: 100 })).toBe(true);
    expect(exifRows({ cameraModel: "R5", width: 6000, height: null, exposure: "" })).toEqual([["Appareil", "R5"]]);
    expect(exifRows({ width: 6000, height: 4000 })).toEqual([["Dimensions", "6000 × 4000"]]);
  });
});
