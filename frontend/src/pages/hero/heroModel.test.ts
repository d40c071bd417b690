import { describe, expect, it } from "vitest";
import { analysedCountText, bannerBadges, dimensionsText, textSpaceText, textZoneFrame } from "./heroModel";

describe("text zone", () => {
  it("covers the named third of the picture", () => {
    expect(textZoneFrame("top")).toBe("inset-x-0 top-0 h-1/3");
    expect(textZoneFrame("bottom")).toBe("inset-x-0 bottom-0 h-1/3");
    expect(textZoneFrame("left")).toBe("inset-y-0 left-0 w-1/3");
    expect(textZoneFrame("right")).toBe("inset-y-0 right-0 w-1/3");
  });

  it("draws no frame and names no zone for none", () => {
    expect(textZoneFrame("none")).toBeNull();
    expect(textSpaceText({ textSpace: 12, textZone: "none" })).toBe("Espace texte : 12/100");
  });

  it("names the zone in parentheses otherwise", () => {
    expect(textSpaceText({ textSpace: 62, textZone: "top" })).toBe("Espace texte : 62/100 (haut)");
    expect(textSpaceText({ textSpace: 48, textZone: "right" })).toBe("Espace texte : 48/100 (droite)");
  });
});

describe("card texts", () => {
  it("gives both banner badges, one, or neither", () => {
    expect(bannerBadges({ recommendDesktop: true, recommendMobile: true })).toEqual([
      { label: "Desktop", tone: "accent" },
      { label: "Mobile", tone: "premium" },
    ]);
    expect(bannerBadges({ recommendDesktop: false, recommendMobile: true })).toEqual([
      { label: "Mobile", tone: "premium" },
    ]);
    expect(bannerBadges({ recommendDesktop: false, recommendMobile: false })).toEqual([]);
  });

  it("writes the size and the count as shown", () => {
    expect(dimensionsText({ width: 6000, height: 4000 })).toBe("6000×4000");
    expect(analysedCountText(3)).toBe("3 image(s) analysée(s), triées par potentiel héro.");
  });
});
