import { describe, expect, it } from "vitest";
import { bandWidths } from "./galleryReportModel";

describe("band bars", () => {
  it("draws the fullest band across the whole width", () => {
    expect(bandWidths({ excellent: 0, tresBon: 4, correct: 0, aVerifier: 0, faible: 0 })).toEqual({
      excellent: 0,
      tresBon: 100,
      correct: 0,
      aVerifier: 0,
      faible: 0,
    });
    expect(bandWidths({ excellent: 1, tresBon: 4, correct: 2, aVerifier: 0, faible: 0 }).correct).toBe(50);
  });

  it("draws empty bars for an empty gallery", () => {
    expect(Object.values(bandWidths({ excellent: 0, tresBon: 0, correct: 0, aVerifier: 0, faible: 0 }))).toEqual([
      0, 0, 0, 0, 0,
    ]);
  });
});
