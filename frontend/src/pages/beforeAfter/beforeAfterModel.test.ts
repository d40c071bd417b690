import { describe, expect, it } from "vitest";
import {
  createSerialQueue,
  inputsKey,
  matchedPairs,
  validReport,
  validSelection,
  type BeforeAfterMatch,
} from "./beforeAfterModel";

const match: BeforeAfterMatch = {
  matched: 1,
  unmatched: 1,
  pairs: [
    { stem: "a", before: "/avant/a.jpg", after: "/apres/a.jpg", status: "matched" },
    { stem: "b", before: "/avant/b.jpg", after: null, status: "missing_after" },
  ],
};

describe("the pairing report", () => {
  it("counts only for the folders it was made for", () => {
    const report = { inputsKey: inputsKey("/avant", "/apres"), match };
    expect(validReport(report, "/avant", "/apres")).toBe(match);
    expect(validReport(report, "/avant", "/autre")).toBeNull();
  });

  it("keeps a shown pair only while the report holds it", () => {
    const [shown] = matchedPairs(match);
    expect(validSelection(match, shown ?? null)).toBe(shown);
    expect(validSelection(match, { stem: "a", before: "/x.jpg", after: "/apres/a.jpg", status: "matched" })).toBeNull();
  });
});

describe("createSerialQueue", () => {
  it("runs one task at a time and drops those no longer wanted", async () => {
    const enqueue = createSerialQueue();
    const order: string[] = [];
    let release = () => undefined as void;
    const first = enqueue(
      () => true,
      () =>
        new Promise<string>((resolve) => {
          order.push("first starts");
          release = () => resolve("first");
        }),
    );
    const dropped = enqueue(
      () => false,
      () => Promise.resolve("never"),
    );
    const last = enqueue(
      () => true,
      () => {
        order.push("last starts");
        return Promise.resolve("last");
      },
    );
    await Promise.resolve();
    expect(order).toEqual(["first starts"]);
    release();
    expect(await first).toBe("first");
    expect(await dropped).toBeUndefined();
    expect(await last).toBe("last");
    expect(order).toEqual(["first starts", "last starts"]);
  });
});
