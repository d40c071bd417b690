import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

/** Whether `promise` has settled once pending callbacks and timers up to `ms` have run. */
async function settledAfter(promise: Promise<unknown>, ms: number): Promise<boolean> {
  let settled = false;
  void promise.then(() => (settled = true));
  await vi.advanceTimersByTimeAsync(ms);
  return settled;
}

describe("first drawing", () => {
  it.each([
    { case: "nothing held", held: (): Promise<unknown>[] => [], at: 0, ready: true },
    { case: "an answer come", held: () => [Promise.resolve(1)], at: 0, ready: true },
    { case: "a failure come", held: () => [Promise.reject(new Error("perdu"))], at: 0, ready: true },
    {
      case: "one of two still awaited",
      held: () => [Promise.resolve(1), new Promise(() => undefined)],
      at: 249,
      ready: false,
    },
    { case: "one still awaited at the bound", held: () => [new Promise(() => undefined)], at: 250, ready: true },
  ])("waits for what is held, within its bound: $case", async ({ held, at, ready }) => {
    const { firstDrawReady, holdFirstDraw } = await import("./firstDraw");
    for (const promise of held()) holdFirstDraw(promise);
    expect(await settledAfter(firstDrawReady(250), at)).toBe(ready);
  });
});
