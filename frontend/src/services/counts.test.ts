import { describe, expect, it } from "vitest";
import { readCounts } from "./counts";

describe("a tally of the core", () => {
  it.each([
    ["counts in the core's order", { NEF: 3, JPG: 12 }, { NEF: 3, JPG: 12 }],
    ["an empty tally", {}, {}],
    [
      "entries that are not counts left out",
      { JPG: 2, CR3: "4", MOV: null, TIF: Number.NaN, DNG: { n: 1 } },
      { JPG: 2 },
    ],
    ["not an object", null, {}],
    ["a list", [4, 5], {}],
    ["a number", 7, {}],
  ])("%s", (_case, tally, counts) => {
    const read = readCounts(tally);
    expect(read).toEqual(counts);
    expect(Object.keys(read)).toEqual(Object.keys(counts));
  });
});
