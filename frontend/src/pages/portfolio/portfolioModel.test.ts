import { describe, expect, it } from "vitest";
import { firstPaths, type ScoredPicture } from "../../services/pictureSelection";
import {
  createSequentialQueue,
  displayedCountText,
  displayedPictures,
  nextRating,
  ratingGroupLabel,
  starLabel,
} from "./portfolioModel";

function picture(name: string, technical: number, other: Partial<ScoredPicture["scores"]> = {}): ScoredPicture {
  return {
    path: `/mariage/${name}`,
    fileName: name,
    mediaType: "photo",
    sizeBytes: 1000,
    scores: { width: 6000, height: 4000, sharpness: 50, exposure: 50, resolution: 50, ratio: 100, technical, ...other },
  };
}

const names = (list: readonly ScoredPicture[]) => list.map((item) => item.fileName);

// As the core sends them: technical score first, highest first.
const analysed = [
  picture("a.jpg", 90, { sharpness: 40 }),
  picture("b.jpg", 80, { sharpness: 95 }),
  picture("c.jpg", 70, { sharpness: 95 }),
  picture("d.jpg", 40, { sharpness: 10 }),
];

describe("displayed pictures", () => {
  it("keeps pictures at or above the minimum and sorts by the chosen measure, ties in the core's order", () => {
    expect(names(displayedPictures(analysed, 70, "technical", {}))).toEqual(["a.jpg", "b.jpg", "c.jpg"]);
    expect(names(displayedPictures(analysed, 0, "sharpness", {}))).toEqual(["b.jpg", "c.jpg", "a.jpg", "d.jpg"]);
  });

  it("sorts by stars with unrated pictures last and equal ratings in the core's order", () => {
    const ratings = { "/mariage/d.jpg": 4, "/mariage/c.jpg": 2, "/mariage/a.jpg": 2 };
    expect(names(displayedPictures(analysed, 0, "rating", ratings))).toEqual(["d.jpg", "a.jpg", "c.jpg", "b.jpg"]);
  });

  it("leaves the core's list untouched", () => {
    displayedPictures(analysed, 0, "sharpness", {});
    expect(names(analysed)).toEqual(["a.jpg", "b.jpg", "c.jpg", "d.jpg"]);
  });

  it("counts what is shown against what was analysed", () => {
    expect(displayedCountText(3, 4)).toBe(
      "3 / 4 photo(s) affichée(s). Les scores sont des estimations locales — votre jugement prime.",
    );
  });
});

describe("the first pictures shown", () => {
  it("takes the first N shown pictures, fewer when the list is shorter", () => {
    const twelve = Array.from({ length: 12 }, (_, index) => picture(`p${index}.jpg`, 100 - index));
    expect(firstPaths(twelve, 30)).toHaveLength(12);
    const filtered = displayedPictures(analysed, 75, "technical", {});
    expect(firstPaths(filtered, 10)).toEqual(["/mariage/a.jpg", "/mariage/b.jpg"]);
  });
});

describe("stars", () => {
  it("gives the clicked star, or 0 when it is the current rating", () => {
    expect(nextRating(0, 3)).toBe(3);
    expect(nextRating(3, 5)).toBe(5);
    expect(nextRating(3, 3)).toBe(0);
  });

  it("announces the group and each star in French", () => {
    expect(ratingGroupLabel("a.jpg", 4)).toBe("Note de a.jpg : 4 sur 5");
    expect(starLabel(1)).toBe("Noter 1 étoile");
    expect(starLabel(2)).toBe("Noter 2 étoiles");
  });

  it("writes one at a time in click order, a failure not stopping later writes", async () => {
    const queue = createSequentialQueue();
    const events: string[] = [];
    let releaseFirst = () => {};
    const first = new Promise<void>((resolve) => {
      releaseFirst = resolve;
    });
    queue(
      async () => {
        events.push("start 1");
        await first;
        events.push("end 1");
      },
      () => events.push("failure 1"),
    );
    queue(
      async () => {
        events.push("start 2");
        throw new Error("refus");
      },
      (failure) => events.push(`failure 2: ${(failure as Error).message}`),
    );
    const last = queue(
      async () => {
        events.push("start 3");
      },
      () => events.push("failure 3"),
    );

    await Promise.resolve();
    expect(events).toEqual(["start 1"]);
    releaseFirst();
    await last;
    expect(events).toEqual(["start 1", "end 1", "start 2", "failure 2: refus", "start 3"]);
  });
});
