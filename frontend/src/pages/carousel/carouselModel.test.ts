import { describe, expect, it } from "vitest";
import {
  composeFrom,
  initialCarouselDraft,
  isValidCarouselDraft,
  moveSlide,
  otherCandidates,
  type CarouselDraft,
} from "./carouselModel";

function scored(count: number) {
  return Array.from({ length: count }, (_, index) => ({
    path: `/photos/${index}.jpg`,
    fileName: `${index}.jpg`,
    mediaType: "photo",
    sizeBytes: 1,
    scores: { width: 3, height: 2, sharpness: 50, exposure: 50, resolution: 40, ratio: 100, technical: 90 - index },
  }));
}

describe("moveSlide", () => {
  it.each([
    { from: 0, to: 2, expected: ["b", "c", "a", "d"] },
    { from: 3, to: 1, expected: ["a", "d", "b", "c"] },
    { from: 0, to: -1, expected: ["a", "b", "c", "d"] },
    { from: 3, to: 4, expected: ["a", "b", "c", "d"] },
  ])("$from to $to", ({ from, to, expected }) => {
    expect(moveSlide(["a", "b", "c", "d"], from, to)).toEqual(expected);
  });
});

describe("a composition", () => {
  it.each([
    { pictures: 7, slides: 7, others: 0 },
    { pictures: 30, slides: 10, others: 20 },
  ])("of $pictures pictures", ({ pictures, slides, others }) => {
    const draft = composeFrom(initialCarouselDraft(), scored(pictures));
    expect(draft.order).toHaveLength(slides);
    expect(otherCandidates(draft)).toHaveLength(others);
  });

  it("gives a removed slide back to the candidates at its place", () => {
    const draft = composeFrom(initialCarouselDraft(), scored(30));
    const removed = { ...draft, order: draft.order.filter((slide) => slide.path !== "/photos/4.jpg") };
    const others = otherCandidates(removed);
    expect(others).toHaveLength(21);
    expect(others[0]?.path).toBe("/photos/4.jpg");
  });

  it("is a valid draft up to ten slides", () => {
    const draft = composeFrom(initialCarouselDraft(), scored(12));
    expect(isValidCarouselDraft(draft)).toBe(true);
    expect(isValidCarouselDraft({ ...draft, order: scored(11) })).toBe(false);
    expect(isValidCarouselDraft({ ...draft, portrait: "oui" } as unknown as CarouselDraft)).toBe(false);
  });
});
