import { describe, expect, it } from "vitest";
import { ringShape } from "./scoreRing";

describe("score ring", () => {
  it.each([
    // score, shown, share of the circle, tone
    [82, 82, 0.82, "safe"],
    [75, 75, 0.75, "safe"],
    [74, 74, 0.74, "warn"],
    [40, 40, 0.4, "warn"],
    [39, 39, 0.39, "danger"],
    [0, 0, 0, "danger"],
    [-12, 0, 0, "danger"],
    [140, 100, 1, "safe"],
    [74.6, 75, 0.75, "safe"],
    [Number.NaN, 0, 0, "danger"],
  ])("%s shows %i over %s of the ring in %s", (score, shown, share, tone) => {
    const shape = ringShape(score, 200);
    expect(shape.shown).toBe(shown);
    expect(shape.arc).toBeCloseTo(200 * share, 9);
    expect(shape.tone).toBe(tone);
  });
});
