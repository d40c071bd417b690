import { describe, expect, it } from "vitest";
import type { MediaFile } from "../../services/commands.generated";
import { fileIdentity } from "./projectModel";
import { knownThumbnails, takeBatch, ThumbnailMemory } from "./mediaThumbnails";

function photo(index: number, missing = false): MediaFile {
  return {
    id: `f${index}`,
    filePath: `/r/${index}.jpg`,
    fileName: `${index}.jpg`,
    extension: "JPG",
    mediaType: "photo",
    sizeBytes: 1,
    status: "imported",
    missing,
  };
}

const names = (files: MediaFile[]) => files.map((file) => file.fileName);

describe("media thumbnails", () => {
  it("forgets the least recently used pictures past its bound, and keeps the core's 'no picture'", () => {
    const memory = new ThumbnailMemory(10);
    memory.remember("a", "aaaa");
    memory.remember("b", "bbbb");
    memory.remember("none", null);
    expect(memory.recall("a")).toBe("aaaa"); // a is now the most recent
    memory.remember("c", "cccc");
    expect([memory.has("a"), memory.has("b"), memory.has("c"), memory.recall("none")]).toEqual([
      true,
      false,
      true,
      null,
    ]);
    memory.remember("a", "aaaaaa"); // replaced, not counted twice
    expect([memory.has("a"), memory.has("c")]).toEqual([true, true]);
    memory.remember("huge", "x".repeat(11));
    expect(memory.has("huge")).toBe(false);
    expect(memory.recall("b")).toBeUndefined();
  });

  it("takes the tiles in view first, then the window's order, 8 at a time", () => {
    const waiting = Array.from({ length: 20 }, (_, i) => photo(i));
    const inView = new Set([photo(15), photo(3), photo(18)].map(fileIdentity));
    expect(names(takeBatch(waiting, inView))).toEqual([
      "3.jpg",
      "15.jpg",
      "18.jpg",
      "0.jpg",
      "1.jpg",
      "2.jpg",
      "4.jpg",
      "5.jpg",
    ]);
    expect(names(takeBatch(waiting, inView))).toEqual([
      "6.jpg",
      "7.jpg",
      "8.jpg",
      "9.jpg",
      "10.jpg",
      "11.jpg",
      "12.jpg",
      "13.jpg",
    ]);
    expect(names(takeBatch(waiting, new Set()))).toEqual(["14.jpg", "16.jpg", "17.jpg", "19.jpg"]);
    expect(waiting).toEqual([]);
  });

  it("keeps the answers of the window's files, from the grid or from memory, and drops the others", () => {
    const memory = new ThumbnailMemory();
    memory.remember(fileIdentity(photo(1)), "data:one");
    memory.remember(fileIdentity(photo(2, true)), "data:stale");
    const known = new Map([
      [fileIdentity(photo(0)), null],
      [fileIdentity(photo(9)), "data:gone"],
    ]);
    const kept = knownThumbnails([photo(0), photo(1), photo(2), photo(3)], known, memory);
    expect([...kept]).toEqual([
      [fileIdentity(photo(0)), null],
      [fileIdentity(photo(1)), "data:one"],
    ]);
  });
});
