import { describe, expect, it } from "vitest";
import { keptPreset } from "./presets";

describe("the preset kept when the list arrives", () => {
  const presets = [
    { key: "wedding_full", label: "Mariage complet (photo + vidéo)" },
    { key: "photos_only", label: "Galerie photo seule" },
  ];

  it("keeps a preset the list still has and takes the first otherwise", () => {
    expect(keptPreset(presets, "photos_only")).toBe("photos_only");
    expect(keptPreset(presets, "retired")).toBe("wedding_full");
    expect(keptPreset([], "retired")).toBe("retired");
  });
});
