import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LaunchRegistryEntry, ManagedOperation } from "../../services/bridge";

const core = vi.hoisted(() => ({
  registry: [] as LaunchRegistryEntry[] | Error,
  operations: [] as ManagedOperation[],
  details: new Map<string, string | null>(),
}));

vi.mock("../../services/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../services/bridge")>()),
  readLaunchRegistry: () => {
    if (core.registry instanceof Error) throw core.registry;
    return core.registry;
  },
  listManagedOperations: async () => core.operations,
  getManagedOperation: async (id: string) => ({ ...operation(id, "done"), summaryJson: core.details.get(id) ?? null }),
}));

const { findBackupToResume, parseBackupLaunch } = await import("./resumeBackup");

function operation(id: string, status: string, fields: Partial<ManagedOperation> = {}): ManagedOperation {
  return {
    id,
    command: "run_backup",
    status,
    projectId: null,
    startedAt: "",
    summaryJson: null,
    errorMessage: null,
    persistenceError: false,
    ...fields,
  };
}

const keyOf = (args: object, command = "run_backup") => JSON.stringify([command, args]);
const cardA = { source: "/card", destinations: ["/d1", "/d2"], projectId: null };
const cardB = { source: "/card", destinations: ["/d3"], projectId: null };

describe("registry keys", () => {
  it.each([
    [keyOf(cardA), cardA],
    [keyOf({ ...cardA, projectId: "p1" }), { ...cardA, projectId: "p1" }],
    [keyOf(cardA, "find_duplicates"), null],
    [keyOf({ source: "/card", destinations: "/d1", projectId: null }), null],
    [keyOf({ source: "/card", destinations: [1], projectId: null }), null],
    ["not json", null],
  ])("%s", (key, launch) => {
    expect(parseBackupLaunch(key)).toEqual(launch);
  });
});

describe("taking a backup up again after a reload", () => {
  beforeEach(() => {
    core.registry = [];
    core.operations = [];
    core.details.clear();
  });

  it("follows the newest pending backup while the core runs one", async () => {
    core.registry = [
      { key: keyOf(cardA), requestId: "r1" },
      { key: keyOf(cardB), requestId: "r2" },
    ];
    core.operations = [operation("o1", "running")];
    expect(await findBackupToResume()).toEqual({ kind: "running", launch: cardB });
  });

  it("does not restart a launch the core never took", async () => {
    core.registry = [{ key: keyOf(cardA), requestId: "r1" }];
    core.operations = [operation("o1", "done"), operation("o2", "running", { command: "find_duplicates" })];
    core.details.set("o1", JSON.stringify({ source: "/card", destinations: ["/elsewhere"] }));
    expect(await findBackupToResume()).toBeNull();
  });

  it("picks up a result that was stored while the page was away", async () => {
    core.registry = [{ key: keyOf(cardA), requestId: "r1" }];
    core.operations = [operation("o1", "partial")];
    const stored = { source: "/card", destinations: ["/d1", "/d2"], files: [] };
    core.details.set("o1", JSON.stringify(stored));
    // Shown from the record, never launched again: the pending entry may be a start the core
    // refused after an identical backup had finished.
    expect(await findBackupToResume()).toEqual({ kind: "finished", launch: cardA, summary: stored });
  });

  it("leaves launches of another project alone", async () => {
    // Without an active project a launch keyed on project p1 would get another key.
    core.registry = [{ key: keyOf({ ...cardA, projectId: "p1" }), requestId: "r1" }];
    core.operations = [operation("o1", "running", { projectId: "p1" })];
    expect(await findBackupToResume()).toBeNull();
  });

  it("gives up quietly on a damaged registry", async () => {
    core.registry = new Error("illisible");
    expect(await findBackupToResume()).toBeNull();
  });
});
