import { describe, expect, it } from "vitest";
import { splitByBrand, type BrandPicture } from "./brandModel";

function picture(path: string, brandScore: number): BrandPicture {
  const traits = { brightness: 50, saturation: 50, contrast: 50, warmth: 50 };
  return { path, fileName: path, mediaType: "photo", sizeBytes: 1, traits, brandScore };
}

describe("splitByBrand", () => {
  const pictures = [picture("a", 90), picture("b", 65), picture("c", 64), picture("d", 30)];

  it.each([
    { threshold: 65, overrides: {}, inBrand: ["a", "b"], offBrand: ["c", "d"] },
    { threshold: 40, overrides: {}, inBrand: ["a", "b", "c"], offBrand: ["d"] },
    { threshold: 40, overrides: { b: false }, inBrand: ["a", "c"], offBrand: ["b", "d"] },
    { threshold: 95, overrides: { d: true }, inBrand: ["d"], offBrand: ["a", "b", "c"] },
  ])("threshold $threshold with $overrides", ({ threshold, overrides, inBrand, offBrand }) => {
    const split = splitByBrand(pictures, threshold, overrides);
    expect(split.inBrand.map((p) => p.path)).toEqual(inBrand);
    expect(split.offBrand.map((p) => p.path)).toEqual(offBrand);
  });
});
