import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LaunchRegistryEntry, ManagedOperation } from "../../services/bridge";
import { withTestWindow } from "../../services/testWindow";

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

const { FOLLOWED_BACKUP_KEY, findBackupToFollow, forgetFollowedBackup, parseBackupLaunch, rememberFollowedBackup } = await import("./resumeBackup");

function operation(id: string, status: string, fields: Partial<ManagedOperation> = {}): ManagedOperation {
  return { id, command: "run_backup", status, projectId: null, startedAt: "", summaryJson: null, errorMessage: null, ...fields };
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

describe("following a backup again after a reload", () => {
  withTestWindow();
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
    rememberFollowedBackup(cardB);
    expect(await findBackupToFollow()).toEqual(cardB);
  });

  it("does not restart a launch the core never took", async () => {
    core.registry = [{ key: keyOf(cardA), requestId: "r1" }];
    core.operations = [operation("o1", "done"), operation("o2", "running", { command: "find_duplicates" })];
    core.details.set("o1", JSON.stringify({ source: "/card", destinations: ["/elsewhere"] }));
    rememberFollowedBackup(cardA);
    expect(await findBackupToFollow()).toBeNull();
  });

  it("picks up a result that was stored while the page was away", async () => {
    core.registry = [{ key: keyOf(cardA), requestId: "r1" }];
    core.operations = [operation("o1", "partial")];
    core.details.set("o1", JSON.stringify({ source: "/card", destinations: ["/d1", "/d2"] }));
    rememberFollowedBackup(cardA);
    expect(await findBackupToFollow()).toEqual(cardA);
  });

  it("never relaunches a pending entry the page was not following, such as a refused start", async () => {
    // An identical backup finished earlier; the pending entry is a later start the core refused.
    core.registry = [{ key: keyOf(cardA), requestId: "r2" }];
    core.operations = [operation("o1", "done")];
    core.details.set("o1", JSON.stringify({ source: "/card", destinations: ["/d1", "/d2"] }));
    expect(await findBackupToFollow()).toBeNull();
  });

  it("lets a backup go once the page has its outcome", async () => {
    core.registry = [{ key: keyOf(cardA), requestId: "r1" }];
    core.operations = [operation("o1", "running")];
    rememberFollowedBackup(cardA);
    expect(await findBackupToFollow()).toEqual(cardA);
    forgetFollowedBackup();
    expect(await findBackupToFollow()).toBeNull();
  });

  it("leaves launches of another project alone", async () => {
    // Without an active project a launch keyed on project p1 would get another key.
    core.registry = [{ key: keyOf({ ...cardA, projectId: "p1" }), requestId: "r1" }];
    core.operations = [operation("o1", "running", { projectId: "p1" })];
    window.localStorage.setItem(FOLLOWED_BACKUP_KEY, keyOf({ ...cardA, projectId: "p1" }));
    expect(await findBackupToFollow()).toBeNull();
  });

  it("gives up quietly on a damaged registry", async () => {
    core.registry = new Error("illisible");
    expect(await findBackupToFollow()).toBeNull();
  });
});
