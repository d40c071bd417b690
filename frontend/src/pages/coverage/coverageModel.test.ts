import { describe, expect, it } from "vitest";
import {
  DEFAULT_MOMENTS,
  addMoment,
  clockText,
  coveragePercent,
  durationText,
  momentStatus,
  nextStatus,
  removeMoment,
  suggestedPictures,
  thumbnailGroupStarts,
  type FolderImage,
  type Moment,
  type MomentStatus,
} from "./coverageModel";

function image(fileName: string): FolderImage {
  return { path: `/jour/${fileName}`, fileName, mediaType: "photo", sizeBytes: 1 };
}

function moment(label: string): Moment {
  const found = DEFAULT_MOMENTS.find((item) => item.label === label);
  if (!found) throw new Error(label);
  return found;
}

describe("coverage checklist", () => {
  it("suggests a picture for every moment whose keyword its name holds", () => {
    const images = [image("IMG_Bouquet-Mariés.jpg"), image("DSC_0001.jpg"), image("robe.CR2")];
    expect(suggestedPictures(images, moment("Bouquet")).map((p) => p.fileName)).toEqual(["IMG_Bouquet-Mariés.jpg"]);
    expect(suggestedPictures(images, moment("Couple")).map((p) => p.fileName)).toEqual(["IMG_Bouquet-Mariés.jpg"]);
    expect(suggestedPictures(images, moment("Gâteau"))).toEqual([]);
  });

  it("starts a moment from its suggestions and cycles through the statuses", () => {
    expect(momentStatus(moment("Robe"), {}, 0)).toBe("missing");
    expect(nextStatus("missing")).toBe("skipped");
    expect(momentStatus(moment("Robe"), {}, 2)).toBe("to_verify");
    expect(nextStatus("to_verify")).toBe("detected");
    expect(nextStatus("skipped")).toBe("to_verify");
    expect(momentStatus(moment("Robe"), { Robe: "skipped" }, 2)).toBe("skipped");
  });

  it("counts only confirmed moments among those not skipped", () => {
    const statuses: MomentStatus[] = [
      ...Array<MomentStatus>(2).fill("skipped"),
      ...Array<MomentStatus>(6).fill("detected"),
      ...Array<MomentStatus>(6).fill("to_verify"),
    ];
    expect(coveragePercent(statuses)).toBe(50);
    expect(coveragePercent(["skipped", "skipped"])).toBe(0);
    expect(coveragePercent(["detected", "missing", "missing"])).toBe(33);
  });

  it("adds numbered moments and removes by label", () => {
    const added = addMoment(DEFAULT_MOMENTS);
    expect(added.at(-1)).toEqual({ label: "Moment 15", keywords: [] });
    expect(removeMoment(added, "Robe")).toHaveLength(14);
  });

  it("words times and durations, and asks thumbnails for at most 64 pictures", () => {
    expect(durationText(45)).toBe("45 min");
    expect(durationText(60)).toBe("1h00");
    expect(durationText(125)).toBe("2h05");
    expect(clockText("2024-06-15 14:03:27")).toBe("14:03");
    expect(thumbnailGroupStarts(0)).toEqual([]);
    expect(thumbnailGroupStarts(9)).toEqual([0, 8]);
    expect(thumbnailGroupStarts(500)).toEqual([0, 8, 16, 24, 32, 40, 48, 56]);
  });
});
