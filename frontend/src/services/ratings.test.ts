import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installTestWindow, type MemoryStorage } from "./testWindow";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

/** Fresh ratings over a catalogue held in a map; `save_media_rating` can be made to fail. */
async function freshRatings(catalogue: Record<string, number> = {}) {
  vi.resetModules();
  const ratings = await import("./ratings");
  const { invoke } = await import("../platform");
  const core = vi.mocked(invoke);
  const saved: Array<Record<string, unknown>> = [];
  core.mockImplementation(async (command: string, args?: Record<string, unknown>) => {
    if (command === "list_media_ratings") return { ...catalogue };
    if (command === "save_media_rating" && args) {
      saved.push(args);
      const path = args.filePath as string;
      if (!(args.onlyIfAbsent && path in catalogue)) catalogue[path] = args.rating as number;
      return null;
    }
    throw new Error(`unexpected ${command}`);
  });
  return { ratings, core, saved, catalogue };
}

let storage: MemoryStorage;

beforeEach(() => {
  ({ storage } = installTestWindow());
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("rating queue", () => {
  it("keeps a failed rating queued and shows it over the catalogue until written", async () => {
    const { ratings, core, catalogue } = await freshRatings({ "a.jpg": 2 });
    core.mockRejectedValueOnce("database is locked");
    await expect(ratings.saveRating("a.jpg", 5)).rejects.toBe("database is locked");
    await expect(ratings.loadRatings()).resolves.toEqual({ "a.jpg": 5 });

    await ratings.flushRatings();
    expect(catalogue["a.jpg"]).toBe(5);
    expect(ratings.queuedRatings()).toEqual({});
  });

  it("writes a newer rating given during a write instead of dropping it", async () => {
    const { ratings, core, saved } = await freshRatings();
    const answer = core.getMockImplementation();
    let release: () => void = () => undefined;
    core.mockImplementationOnce(async (command, args) => {
      await new Promise<void>((resolve) => (release = resolve));
      return answer?.(command, args);
    });

    const first = ratings.saveRating("b.jpg", 1);
    await Promise.resolve();
    const second = ratings.saveRating("b.jpg", 4);
    release();
    await Promise.all([first, second]);
    expect(saved.map((save) => save.rating)).toEqual([1, 4]);
    expect(ratings.queuedRatings()).toEqual({});
  });
});

describe("legacy ratings", () => {
  it("moves valid ratings once, without overriding the catalogue, and keeps a backup", async () => {
    const legacy = JSON.stringify({ "a.jpg": 4, "b.jpg": 7, "": 3, "c.jpg": 2.5, "d.jpg": 3 });
    storage.setItem("portfolio-ratings", legacy);
    const { ratings, saved } = await freshRatings({ "d.jpg": 1 });

    await expect(ratings.loadRatings()).resolves.toEqual({ "a.jpg": 4, "d.jpg": 1 });
    expect(saved).toEqual([
      { filePath: "a.jpg", rating: 4, onlyIfAbsent: true },
      { filePath: "d.jpg", rating: 3, onlyIfAbsent: true },
    ]);
    expect(storage.getItem("portfolio-ratings-backup")).toBe(legacy);
    expect(storage.getItem("portfolio-ratings-migrated")).toBe(legacy);
    expect(storage.getItem("portfolio-ratings")).toBe(legacy);

    await ratings.loadRatings();
    expect(saved).toHaveLength(2);
  });

  it.each([
    ["[1,2]", "Anciennes notes invalides"],
    ["null", "Anciennes notes invalides"],
    ["not json", SyntaxError],
  ])("refuses legacy text %s and moves nothing", async (legacy, failure) => {
    storage.setItem("portfolio-ratings", legacy);
    const { ratings, saved } = await freshRatings();
    await expect(ratings.loadRatings()).rejects.toThrow(failure);
    expect(saved).toHaveLength(0);
    expect(storage.getItem("portfolio-ratings-migrated")).toBeNull();
  });

  it("runs the move again next time when a write failed", async () => {
    storage.setItem("portfolio-ratings", '{"a.jpg":4}');
    const { ratings, core, saved } = await freshRatings();
    core.mockRejectedValueOnce("disk I/O error");
    await expect(ratings.loadRatings()).rejects.toBe("disk I/O error");
    expect(storage.getItem("portfolio-ratings-migrated")).toBeNull();

    await expect(ratings.loadRatings()).resolves.toEqual({ "a.jpg": 4 });
    expect(saved.at(-1)).toEqual({ filePath: "a.jpg", rating: 4, onlyIfAbsent: true });
  });
});
