import { describe, expect, it } from "vitest";
import {
  autoFill,
  availablePictures,
  clampPerPage,
  initialAlbumDraft,
  isValidAlbumDraft,
  pageEstimate,
  usedPaths,
  type AlbumDraft,
} from "./albumModel";

function draftWithPool(count: number): AlbumDraft {
  const pool = Array.from({ length: count }, (_, index) => ({
    path: `/photos/${index}.jpg`,
    fileName: `${index}.jpg`,
    mediaType: "photo",
    sizeBytes: 1,
    technical: 100 - index,
  }));
  return { ...initialAlbumDraft(), pool };
}

describe("autoFill", () => {
  it.each([
    { pool: 30, sizes: [6, 8, 10, 6, 0, 0], left: 0 },
    { pool: 60, sizes: [6, 8, 10, 8, 6, 8], left: 14 },
  ])("a pool of $pool", ({ pool, sizes, left }) => {
    const filled = autoFill(draftWithPool(pool));
    expect(filled.chapters.map((chapter) => chapter.files.length)).toEqual(sizes);
    expect(filled.chapters[0]?.files[0]).toBe("/photos/0.jpg");
    expect(availablePictures(filled)).toHaveLength(left);
  });

  it("discards the choices made by hand", () => {
    const draft = draftWithPool(3);
    const manual = { ...draft, chapters: draft.chapters.map((chapter) => ({ ...chapter, files: ["/photos/2.jpg"] })) };
    expect(usedPaths(autoFill(manual).chapters)).toEqual(new Set(["/photos/0.jpg", "/photos/1.jpg", "/photos/2.jpg"]));
    expect(autoFill(manual).chapters[1]?.files).toEqual([]);
  });
});

describe("the album's pages", () => {
  it.each([
    { count: 13, perPage: 2, pages: 7 },
    { count: 13, perPage: 6, pages: 3 },
    { count: 0, perPage: 2, pages: 0 },
  ])("$count pictures at $perPage a page", ({ count, perPage, pages }) => {
    expect(pageEstimate(count, perPage)).toBe(pages);
  });

  it.each([
    { typed: "9", expected: 6 },
    { typed: "0", expected: 1 },
    { typed: "", expected: 3 },
    { typed: "4", expected: 4 },
  ])("'$typed' typed keeps the field within 1 to 6", ({ typed, expected }) => {
    expect(clampPerPage(typed, 3)).toBe(expected);
  });
});

describe("isValidAlbumDraft", () => {
  it("takes the initial draft and refuses an active chapter or a page size out of range", () => {
    expect(isValidAlbumDraft(initialAlbumDraft())).toBe(true);
    expect(isValidAlbumDraft({ ...initialAlbumDraft(), active: 6 })).toBe(false);
    expect(isValidAlbumDraft({ ...initialAlbumDraft(), perPage: 7 })).toBe(false);
    expect(isValidAlbumDraft({ ...initialAlbumDraft(), chapters: [] })).toBe(false);
  });
});
