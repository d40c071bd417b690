import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../platform";
import {
  callCommand,
  invokeCommand,
  CLOSING_MESSAGE,
  followProgress,
  forgetPendingLaunch,
  LAUNCH_REGISTRY_KEY,
  launchKey,
  launchManaged,
  LEGACY_LAUNCH_REGISTRY_KEY,
  MISSING_RESULT_MESSAGE,
  setClosing,
  isClosing,
  isManagedCommand,
  MANAGED_COMMANDS,
  UNREADABLE_REGISTRY_MESSAGE,
  UNREADABLE_RESULT_MESSAGE,
  UNSTORED_RESULT_CLOSE_MESSAGE,
  UNSTORED_RESULT_MESSAGE,
  waitForQuiet,
  type ManagedOperation,
  type ProgressPayload,
} from "./bridge";
import { COMMAND_KINDS } from "./commands.generated";
import { withTestWindow, type MemoryStorage } from "./testWindow";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn() }));

const invokeMock = vi.mocked(invoke);

function operation(fields: Partial<ManagedOperation> = {}): ManagedOperation {
  return {
    id: "op-1",
    command: "verify_gallery",
    status: "queued",
    projectId: null,
    startedAt: "2025-06-14T10:00:00+02:00",
    summaryJson: null,
    errorMessage: null,
    persistenceError: false,
    ...fields,
  };
}

/** A core whose managed operation goes through the given records, one per read. */
function coreAnswering(records: ManagedOperation[], plain: Record<string, unknown> = {}) {
  const remaining = [...records];
  invokeMock.mockImplementation(async (command: string) => {
    if (command === "start_managed_operation" || command === "get_managed_operation") {
      const next = remaining.shift();
      if (!next) throw new Error(`no more records for ${command}`);
      return next;
    }
    if (command in plain) return plain[command];
    throw new Error(`unexpected ${command}`);
  });
}

function calls(command: string): unknown[] {
  return invokeMock.mock.calls.filter(([name]) => name === command).map(([, args]) => args);
}

function registry(storage: MemoryStorage): Array<{ key: string; requestId: string }> {
  return JSON.parse(storage.getItem(LAUNCH_REGISTRY_KEY) ?? "[]") as Array<{ key: string; requestId: string }>;
}

const testWindow = withTestWindow({ fakeTimers: true });

beforeEach(() => {
  invokeMock.mockReset();
});

afterEach(() => {
  setClosing(false);
});

describe("managed launch", () => {
  it("starts with a kept request id, polls every 400 ms while active and gives the parsed result", async () => {
    testWindow.storage.setItem("zvkd-active-project", "p1");
    coreAnswering([
      operation({ status: "queued" }),
      operation({ status: "running" }),
      operation({ status: "done", summaryJson: '{"score":87}' }),
    ]);

    const result = callCommand("verify_gallery", { folder: "/g" });
    await vi.advanceTimersByTimeAsync(0);
    const [start] = calls("start_managed_operation") as Array<Record<string, unknown>>;
    expect(start).toMatchObject({
      command: "verify_gallery",
      args: { folder: "/g", projectId: "p1" },
      projectId: "p1",
    });
    expect(registry(testWindow.storage)).toEqual([
      { key: launchKey("verify_gallery", { folder: "/g", projectId: "p1" }), requestId: start?.requestId },
    ]);

    await vi.advanceTimersByTimeAsync(399);
    expect(calls("get_managed_operation")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls("get_managed_operation")).toEqual([{ id: "op-1" }]);
    await vi.advanceTimersByTimeAsync(400);

    await expect(result).resolves.toEqual({ score: 87 });
    expect(calls("get_managed_operation")).toHaveLength(2);
    expect(registry(testWindow.storage)).toEqual([]);
    expect(testWindow.dispatched.filter((event) => event.type === "zvkd-operations-changed")).toHaveLength(2);
  });

  it.each([
    ["null", { projectId: null }, "active", "active"],
    ["absent", {}, "active", "active"],
    ["not a text", { projectId: 5 }, "active", "active"],
    ["a text", { projectId: "p2" }, "active", "p2"],
    ["absent, no active project", {}, null, null],
  ])("projectId %s gives the launch project", async (_case, args, active, expected) => {
    if (active) testWindow.storage.setItem("zvkd-active-project", active);
    coreAnswering([operation({ status: "done", summaryJson: "null" })]);
    await launchManaged("optimize_gallery", args);
    expect(calls("start_managed_operation")[0]).toMatchObject({ projectId: expected, args: { projectId: expected } });
  });

  it("shares one launch between identical calls made while it runs", async () => {
    coreAnswering([operation({ status: "running" }), operation({ status: "done", summaryJson: "[1]" })]);
    const first = launchManaged("find_duplicates", { folder: "/a" });
    const second = launchManaged("find_duplicates", { folder: "/a" });
    await vi.advanceTimersByTimeAsync(400);
    await expect(Promise.all([first, second])).resolves.toEqual([[1], [1]]);
    expect(calls("start_managed_operation")).toHaveLength(1);
  });

  it("reuses the kept request id after a reload and does not poll an operation already finished", async () => {
    const key = launchKey("run_backup", { source: "/card", projectId: null });
    testWindow.storage.setItem(
      LAUNCH_REGISTRY_KEY,
      JSON.stringify([
        { key, requestId: "kept-id" },
        { key: "other", requestId: "x" },
      ]),
    );
    coreAnswering([operation({ status: "partial", summaryJson: '{"failed":1}' })]);

    await expect(launchManaged("run_backup", { source: "/card" })).resolves.toEqual({ failed: 1 });
    expect(calls("start_managed_operation")[0]).toMatchObject({ requestId: "kept-id" });
    expect(calls("get_managed_operation")).toHaveLength(0);
    expect(registry(testWindow.storage)).toEqual([{ key: "other", requestId: "x" }]);
  });

  it("reads the older single-entry registry and moves it to the list at the next write", async () => {
    const key = launchKey("check_delivery", { folder: "/d", projectId: null });
    testWindow.storage.setItem(LEGACY_LAUNCH_REGISTRY_KEY, JSON.stringify({ key, requestId: "old-id" }));
    coreAnswering([operation({ status: "done", summaryJson: "{}" })]);

    await launchManaged("check_delivery", { folder: "/e" });
    expect(testWindow.storage.getItem(LEGACY_LAUNCH_REGISTRY_KEY)).toBeNull();
    expect(registry(testWindow.storage)).toEqual([{ key, requestId: "old-id" }]);
  });

  it("keeps the entry of a refused start, so the next identical call reuses its id", async () => {
    invokeMock.mockRejectedValueOnce("OPERATION_ALREADY_ACTIVE: une opération est déjà en cours (op-9)");
    await expect(launchManaged("score_portfolio", { folder: "/p" })).rejects.toBe(
      "OPERATION_ALREADY_ACTIVE: une opération est déjà en cours (op-9)",
    );
    const [kept] = registry(testWindow.storage);

    coreAnswering([operation({ status: "done", summaryJson: "[]" })]);
    await launchManaged("score_portfolio", { folder: "/p" });
    const starts = calls("start_managed_operation") as Array<{ requestId: string }>;
    expect(starts.map((start) => start.requestId)).toEqual([kept?.requestId, kept?.requestId]);
  });

  it.each([
    [
      "held in memory with a message",
      operation({
        status: "error",
        persistenceError: true,
        errorMessage: "Traitement terminé mais résultat non enregistré : disque plein.",
      }),
      "Traitement terminé mais résultat non enregistré : disque plein.",
      true,
    ],
    [
      "held in memory without a message",
      operation({ status: "done", persistenceError: true }),
      UNSTORED_RESULT_MESSAGE,
      true,
    ],
    [
      "ended in error",
      operation({ status: "error", errorMessage: "Inventaire incomplet : /x" }),
      "Inventaire incomplet : /x",
      false,
    ],
    [
      "interrupted without message",
      operation({ status: "interrupted" }),
      "Opération interrupted. Consultez son rapport.",
      false,
    ],
    ["done without summary", operation({ status: "done" }), MISSING_RESULT_MESSAGE, true],
    [
      "done with an unreadable summary",
      operation({ status: "done", summaryJson: "{" }),
      UNREADABLE_RESULT_MESSAGE,
      true,
    ],
  ])(
    "a launch %s rejects with its text and keeps its entry only when the result may still come",
    async (_case, finished, message, kept) => {
      coreAnswering([finished]);
      await expect(launchManaged("gallery_report", { folder: "/r" })).rejects.toThrow(message);
      expect(registry(testWindow.storage)).toHaveLength(kept ? 1 : 0);
    },
  );

  it("stops polling at a failed read, rejects with its text and keeps the entry", async () => {
    coreAnswering([operation({ status: "running" })]);
    const launch = launchManaged("analyze_coverage", { folder: "/c" });
    launch.catch(() => undefined);
    await vi.advanceTimersByTimeAsync(400);
    await expect(launch).rejects.toThrow("no more records for get_managed_operation");
    await vi.advanceTimersByTimeAsync(4000);
    expect(calls("get_managed_operation")).toHaveLength(1);
    expect(registry(testWindow.storage)).toHaveLength(1);
  });

  it.each([
    ["text that is not JSON", LAUNCH_REGISTRY_KEY, "nope"],
    ["element without a text request id", LAUNCH_REGISTRY_KEY, '[{"key":"k","requestId":3}]'],
    ["object instead of a list", LAUNCH_REGISTRY_KEY, '{"key":"k","requestId":"r"}'],
    ["damaged older entry", LEGACY_LAUNCH_REGISTRY_KEY, '{"key":"k"}'],
  ])("an unreadable registry (%s) blocks launches but not plain commands", async (_case, key, text) => {
    testWindow.storage.setItem(key, text);
    coreAnswering([], { ping: "pong" });
    await expect(launchManaged("find_duplicates", { folder: "/a" })).rejects.toThrow(UNREADABLE_REGISTRY_MESSAGE);
    expect(calls("start_managed_operation")).toHaveLength(0);
    await expect(callCommand("ping")).resolves.toBe("pong");
    expect(testWindow.storage.getItem(key)).toBe(text);
  });

  it("refuses every launch while the window closes; plain commands still pass", async () => {
    setClosing(true);
    coreAnswering([], { list_projects: [] });
    await expect(callCommand("run_backup", { source: "/card", destinations: ["/disque"] })).rejects.toThrow(
      CLOSING_MESSAGE,
    );
    await expect(callCommand("list_projects")).resolves.toEqual([]);
    expect(calls("start_managed_operation")).toHaveLength(0);
  });
});

describe("the command contract", () => {
  it("launches exactly the core's long commands as managed operations", async () => {
    expect(MANAGED_COMMANDS).toEqual(Object.keys(COMMAND_KINDS).filter(isManagedCommand));
    expect(MANAGED_COMMANDS.every(isManagedCommand)).toBe(true);
    for (const plain of [
      "ping",
      "start_managed_operation",
      "get_media_thumbnail",
      "no_such_command",
      "hasOwnProperty",
    ]) {
      expect(isManagedCommand(plain)).toBe(false);
    }
    invokeMock.mockResolvedValueOnce("pong");
    await expect(callCommand("ping")).resolves.toBe("pong");
    expect(invokeMock).toHaveBeenCalledWith("ping", {});
  });

  it("refuses, when type checked, a name or arguments the core does not have", () => {
    const unchecked = [
      // @ts-expect-error: no command of that name
      () => callCommand("no_such_command"),
      // @ts-expect-error: a backup needs its destinations
      () => callCommand("run_backup", { source: "/card" }),
      // @ts-expect-error: a rating is a number
      () => callCommand("save_media_rating", { filePath: "/a.jpg", rating: "5", onlyIfAbsent: false }),
      // @ts-expect-error: long commands are never invoked directly
      () => invokeCommand("run_backup", { source: "/card", destinations: [] }),
    ];
    expect(unchecked).toHaveLength(4);
  });
});

describe("dropping a pending launch", () => {
  it("removes only the entry of that key, and leaves a damaged registry as it is", () => {
    const kept = { key: launchKey("find_duplicates", { folder: "/a", projectId: null }), requestId: "r1" };
    const dropped = {
      key: launchKey("run_backup", { source: "/card", destinations: ["/d"], projectId: null }),
      requestId: "r2",
    };
    testWindow.storage.setItem(LAUNCH_REGISTRY_KEY, JSON.stringify([kept, dropped]));
    forgetPendingLaunch(dropped.key);
    expect(registry(testWindow.storage)).toEqual([kept]);

    testWindow.storage.setItem(LAUNCH_REGISTRY_KEY, "[{");
    forgetPendingLaunch(kept.key);
    expect(testWindow.storage.getItem(LAUNCH_REGISTRY_KEY)).toBe("[{");
  });
});

describe("waiting for quiet before closing", () => {
  it("waits for our launches, then polls the recent operations until none is active", async () => {
    const lists = [[operation({ id: "other", status: "running" })], [operation({ id: "other", status: "done" })]];
    const records = [operation({ status: "running" }), operation({ status: "done", summaryJson: "1" })];
    invokeMock.mockImplementation(async (command: string) => {
      if (command === "list_managed_operations") return lists.shift();
      return records.shift();
    });
    const launch = launchManaged("export_album", { dest: "/out" });
    await vi.advanceTimersByTimeAsync(0);

    let quiet = false;
    void waitForQuiet().then(() => (quiet = true));
    expect(isClosing()).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls("list_managed_operations")).toHaveLength(0);

    await vi.advanceTimersByTimeAsync(400);
    await expect(launch).resolves.toBe(1);
    expect(calls("list_managed_operations")).toEqual([{ limit: 20 }]);
    expect(quiet).toBe(false);
    await vi.advanceTimersByTimeAsync(400);
    expect(quiet).toBe(true);
    expect(isClosing()).toBe(true);
  });

  it.each([
    [
      "a result held in memory with its message",
      [operation({ persistenceError: true, status: "error", errorMessage: "Résultat gardé." })],
      "Résultat gardé.",
    ],
    [
      "a result held in memory without message",
      [operation({ persistenceError: true, status: "error" })],
      UNSTORED_RESULT_CLOSE_MESSAGE,
    ],
  ])("stops at %s and lifts the refusal", async (_case, list, message) => {
    invokeMock.mockResolvedValue(list);
    await expect(waitForQuiet()).rejects.toThrow(message);
    expect(isClosing()).toBe(false);
  });

  it("lifts the refusal when the list fails", async () => {
    invokeMock.mockRejectedValue("database is locked");
    await expect(waitForQuiet()).rejects.toBe("database is locked");
    expect(isClosing()).toBe(false);
  });
});

describe("progress subscription", () => {
  const payload: ProgressPayload = { done: 1, total: 3, currentName: "a.jpg" };

  it("forwards payloads to the current callback until the page unmounts", async () => {
    let emit: (payload: ProgressPayload) => void = () => undefined;
    const stop = vi.fn();
    const seen: ProgressPayload[] = [];
    const cleanup = followProgress(
      async (handler) => {
        emit = handler;
        return stop;
      },
      { current: (received) => seen.push(received) },
      { current: () => undefined },
    );
    await vi.advanceTimersByTimeAsync(0);
    emit(payload);
    cleanup();
    emit(payload);
    expect(seen).toEqual([payload]);
    expect(stop).toHaveBeenCalledTimes(1);
  });

  it("drops a subscription completed after unmounting and reports no late failure", async () => {
    const stop = vi.fn();
    let complete: (stop: () => void) => void = () => undefined;
    const cleanup = followProgress(
      () => new Promise((resolve) => (complete = resolve)),
      { current: () => undefined },
      { current: () => undefined },
    );
    cleanup();
    complete(stop);
    await vi.advanceTimersByTimeAsync(0);
    expect(stop).toHaveBeenCalledTimes(1);

    const onError = vi.fn();
    const failedCleanup = followProgress(
      () => Promise.reject("Flux indisponible"),
      { current: () => undefined },
      { current: onError },
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(onError).toHaveBeenCalledWith("Flux indisponible");
    failedCleanup();
  });
});
