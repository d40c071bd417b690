// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import {
  definePageState,
  estimateSize,
  fieldsOfKind,
  OVER_LIMIT,
  pageFieldHook,
  pageStateStore,
  PageStateStore,
  recordFieldHook,
  STORE_BYTE_LIMIT,
  type FieldKind,
} from "./store";

function nested(levels: number): unknown {
  let value: unknown = 0;
  for (let level = 0; level < levels; level += 1) value = { v: value };
  return value;
}

function circular(): unknown {
  const node: { self?: unknown; name: string } = { name: "a" };
  node.self = node;
  return node;
}

describe("size estimate", () => {
  it.each([
    ["a text, 2 per character", "abcd", 8],
    ["a number", 42, 8],
    ["null", null, 8],
    ["an object: 64, its key names and values", { ab: 1 }, 64 + 4 + 8],
    ["a list: 64 and its indexes as names", ["x"], 64 + 2 + 2],
    ["a byte buffer by its length", new Uint8Array(100), 100],
    ["a Map by its [key, value] pairs", new Map([["k", 1]]), 64 + (64 + 2 + 2 + 2 + 8)],
    ["a Set by its members", new Set(["ab"]), 64 + 4],
    ["a value 20 levels deep", nested(20), 20 * (64 + 2) + 8],
    ["a value 21 levels deep", nested(21), OVER_LIMIT],
    ["more than 20,000 values", Array.from({ length: 25_000 }, (_, i) => `f${i}.jpg`), OVER_LIMIT],
    ["a text over the limit", "x".repeat(STORE_BYTE_LIMIT), OVER_LIMIT],
  ])("%s", (_case, value, expected) => {
    expect(estimateSize(value)).toBe(expected);
  });

  it("counts a shared or circular value once", () => {
    const shared = { name: "abc" };
    expect(estimateSize([shared, shared])).toBe(64 + 2 + estimateSize(shared) + 2);
    expect(estimateSize(circular())).toBe(64 + 8 + 2 + 8);
  });
});

/** A store whose passes run only when the test says so. */
function testStore(scope = { current: "studio" }) {
  const planned: Array<() => void> = [];
  const store = new PageStateStore({ readScope: () => scope.current, schedule: (task) => planned.push(task) });
  const runPlanned = () => {
    while (planned.length > 0) planned.shift()?.();
  };
  return { store, scope, planned, runPlanned };
}

/** A tool page left with a typed folder, a result and an untouched option. */
function leavePage(store: PageStateStore, page: string, scope = "studio") {
  store.write(store.entry(scope, `${page}.folder`, "", "input"), `/photos/${page}`);
  store.write(store.entry(scope, `${page}.result`, null, "result"), { score: 1 });
  store.entry(scope, `${page}.preset`, "web", "input");
}

describe("eviction", () => {
  it("drops the droppable values of the least recently used page past 8 pages, keeping what was typed", () => {
    const { store, runPlanned } = testStore();
    for (let page = 1; page <= 9; page += 1) leavePage(store, `Page${page}`);
    runPlanned();

    expect(store.peek("studio", "Page1.folder")).toBe("/photos/Page1");
    expect(store.peek("studio", "Page1.result")).toBeUndefined();
    expect(store.peek("studio", "Page1.preset")).toBeUndefined();
    for (let page = 2; page <= 9; page += 1) {
      expect(store.peek("studio", `Page${page}.result`)).toEqual({ score: 1 });
      expect(store.peek("studio", `Page${page}.preset`)).toBe("web");
    }
  });

  it("never drops a page on screen or a busy page, whatever the sizes", () => {
    const { store, runPlanned } = testStore();
    const huge = Array.from({ length: 25_000 }, (_, i) => i);
    store.write(store.entry("studio", "Shown.files", null, "result"), huge);
    store.subscribe(store.entry("studio", "Shown.files", null, "result"), () => undefined);
    store.write(store.entry("studio", "Busy.files", null, "result"), huge);
    store.write(store.entry("studio", "Busy.busy", false, "busy"), true);
    store.write(store.entry("studio", "Running.files", null, "result"), huge);
    store.write(store.entry("studio", "Running.backup", null, "input"), { busy: true, step: 2 });
    store.write(store.entry("studio", "Left.files", null, "result"), huge);
    runPlanned();

    expect(store.peek("studio", "Shown.files")).toBe(huge);
    expect(store.peek("studio", "Busy.files")).toBe(huge);
    expect(store.peek("studio", "Running.files")).toBe(huge);
    expect(store.peek("studio", "Left.files")).toBeUndefined();
  });

  it("lets the page's late write land after its values were dropped", () => {
    const { store, runPlanned } = testStore();
    const held = store.entry("studio", "Gone.result", null, "result");
    store.write(
      held,
      Array.from({ length: 25_000 }, (_, i) => i),
    );
    runPlanned();
    expect(store.peek("studio", "Gone.result")).toBeUndefined();

    store.write(held, "done");
    expect(store.peek("studio", "Gone.result")).toBe("done");
  });

  it("runs one pass for all the writes of one task, then its listeners", () => {
    const { store, planned, runPlanned } = testStore();
    let passes = 0;
    store.onEviction(() => (passes += 1));
    leavePage(store, "A");
    leavePage(store, "B");
    expect(planned).toHaveLength(1);
    runPlanned();
    expect(passes).toBe(1);
  });

  it.each<[FieldKind, unknown, boolean]>([
    ["busy", true, true],
    ["busy", "yes", false],
    ["busy", false, false],
    ["input", true, false],
    ["result", true, false],
    ["input", { busy: true }, true],
    ["result", { busy: false }, false],
  ])("a %s field holding %j makes the scope busy: %s", (kind, value, busy) => {
    const { store } = testStore();
    store.write(store.entry("p1", "Page.field", null, kind), value);
    expect(store.isScopeBusy("p1")).toBe(busy);
    expect(store.isScopeBusy("studio")).toBe(false);
  });

  // What a page left behind keeps, by the kind of the field: only what the user typed or chose
  // survives; what the page computed, and its busy flags once down, can be fetched again.
  it.each<[FieldKind, "written" | "untouched", boolean]>([
    ["input", "written", true],
    ["input", "untouched", false],
    ["result", "written", false],
    ["result", "untouched", false],
    ["busy", "written", false],
    ["busy", "untouched", false],
  ])("past the limits, a %s field %s is kept: %s", (kind, state, kept) => {
    const { store, runPlanned } = testStore();
    const entry = store.entry("studio", "Left.field", "initial", kind);
    if (state === "written") store.write(entry, "written");
    for (let page = 1; page <= 8; page += 1) leavePage(store, `Newer${page}`);
    runPlanned();
    expect(store.peek("studio", "Left.field") !== undefined).toBe(kept);
  });

  it("keeps the kind an entry was made with, whatever a later call declares", () => {
    const { store, runPlanned } = testStore();
    store.write(store.entry("studio", "Left.report", null, "result"), { score: 1 });
    store.entry("studio", "Left.report", null, "input");
    for (let page = 1; page <= 8; page += 1) leavePage(store, `Newer${page}`);
    runPlanned();
    expect(store.peek("studio", "Left.report")).toBeUndefined();
  });
});

describe("declared fields", () => {
  it("lists each field with its declared kind and refuses a field declared twice", () => {
    const page = definePageState("Page", { input: ["folder", "preset"], result: ["report"], busy: ["busy"] });
    expect(page.fields).toEqual({ folder: "input", preset: "input", report: "result", busy: "busy" });
    expect(fieldsOfKind(page, "input")).toEqual(["folder", "preset"]);
    expect(() => definePageState("Page", { input: ["report"], result: ["report"] })).toThrow(
      "Page.report is declared twice",
    );
  });
});

describe("a page kept per record", () => {
  const perProject = definePageState("RecordTestPage", { input: ["filter"], result: ["files"] }, { perRecord: true });
  const useRecordField = recordFieldHook(perProject);
  const stored = (name: string) => pageStateStore.entry(pageStateStore.getScope(), name, null, "input");

  it("keeps one group per record, each field with the kind the page declared", () => {
    const { result } = renderHook(() => ({
      first: useRecordField<string[]>("p1", "files", ["a.jpg"]),
      second: useRecordField<string[]>("p2", "files", []),
    }));
    act(() => result.current.second[1](["b.mov"]));
    expect(result.current.first[0]).toEqual(["a.jpg"]);
    expect(result.current.second[0]).toEqual(["b.mov"]);
    const [first, second] = [stored("RecordTestPage.p1.files"), stored("RecordTestPage.p2.files")];
    expect(second).toMatchObject({ kind: "result", field: "files", value: ["b.mov"] });
    expect(second.group).not.toBe(first.group);
  });

  it("has its hook made for it alone", () => {
    expect(() => pageFieldHook(perProject)).toThrow("RecordTestPage is kept per record");
    expect(() => recordFieldHook(definePageState("PlainTestPage", { input: ["folder"] }))).toThrow(
      "PlainTestPage is not kept per record",
    );
  });
});

describe("scopes", () => {
  it("keeps one set of values per active project and switches on notice", () => {
    const scope = { current: "p1" };
    const { store } = testStore(scope);
    let notified = 0;
    store.subscribeScope(() => (notified += 1));
    store.write(store.entry(store.getScope(), "Page.folder", "", "input"), "/p1");

    scope.current = "p2";
    expect(store.getScope()).toBe("p1");
    store.scopeChanged();
    expect(notified).toBe(1);
    expect(store.getScope()).toBe("p2");
    expect(store.entry(store.getScope(), "Page.folder", "", "input").value).toBe("");

    scope.current = "p1";
    store.scopeChanged();
    expect(store.entry(store.getScope(), "Page.folder", "", "input").value).toBe("/p1");
  });
});
