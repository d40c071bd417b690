import { describe, expect, it } from "vitest";
import { canLaunch, lastComponent, optimizerInputsKey, weightSaving } from "./webOptimizerModel";

describe("weight saving", () => {
  it.each([
    [10_000_000, 2_345_678, 77],
    [0, 0, 0],
    [200, 1, 100],
    [200, 199, 1],
    [1000, 995, 1],
    [100, 150, -50],
  ])("%i bytes then %i save %i %%", (before, after, saving) => {
    expect(weightSaving(before, after)).toBe(saving);
  });
});

describe("inputs", () => {
  it("keeps both buttons disabled for a folder made only of spaces", () => {
    expect(canLaunch("   ", "/sortie")).toBe(false);
    expect(canLaunch("/source", "")).toBe(false);
    expect(canLaunch("/source", "/sortie")).toBe(true);
  });

  it("hides a preview once the preset or the prefix changes", () => {
    const key = optimizerInputsKey("/s", "/d", "web_gallery", "expo");
    expect(optimizerInputsKey("/s", "/d", "web_home", "expo")).not.toBe(key);
    expect(optimizerInputsKey("/s", "/d", "web_gallery", "")).not.toBe(key);
  });

  it("shows the last component of a source", () => {
    expect(lastComponent("/galerie/HD/IMG_0001.jpg")).toBe("IMG_0001.jpg");
    expect(lastComponent("C:\\galerie\\IMG_0002.jpg")).toBe("IMG_0002.jpg");
  });
});
