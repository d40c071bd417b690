import { describe, expect, it, vi } from "vitest";
import type { ManagedOperation, Project } from "./bridge";
import { OperationsCentreModel, operationProjectName, toggleText, type OperationsCommands } from "./operations";
import { withTestWindow } from "./testWindow";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

function record(id: string, status: string, fields: Partial<ManagedOperation> = {}): ManagedOperation {
  return {
    id,
    command: "run_backup",
    status,
    projectId: null,
    startedAt: "2025-06-14T10:00:00+02:00",
    summaryJson: null,
    errorMessage: null,
    persistenceError: false,
    ...fields,
  };
}

const testWindow = withTestWindow({ fakeTimers: true });

describe("labels", () => {
  it.each([
    [
      [record("1", "running"), record("2", "error"), record("3", "interrupted"), record("4", "done")],
      false,
      "Opérations · 1 en cours · 2 à examiner ▾",
    ],
    [[record("1", "done"), record("2", "cancelled")], true, "Opérations · aucune en cours ▴"],
    [
      [record("1", "queued"), record("2", "running"), record("3", "partial")],
      false,
      "Opérations · 2 en cours · 1 à examiner ▾",
    ],
  ])("toggle text for %#", (operations, unfolded, text) => {
    expect(toggleText(operations, unfolded)).toBe(text);
  });

  it.each([
    [null, "Studio"],
    ["p1", "Mariage Léa & Tom"],
    ["deleted", "Projet archivé"],
  ])("project %s is named %s", (projectId, name) => {
    const projects = [{ id: "p1", name: "Mariage Léa & Tom" } as Project];
    expect(operationProjectName(projectId, projects)).toBe(name);
  });
});

/** The centre's commands as mocks; `answers` replaces the default answer of some of them. */
function commands(answers: Partial<OperationsCommands> = {}) {
  return {
    list: vi.fn<OperationsCommands["list"]>(answers.list ?? (async () => [record("1", "running")])),
    get: vi.fn<OperationsCommands["get"]>(answers.get ?? (async (id) => record(id, "done", { summaryJson: "{}" }))),
    retry: vi.fn<OperationsCommands["retry"]>(answers.retry ?? (async (id) => record(id, "done"))),
  };
}

describe("refresh", () => {
  it("refreshes at start, 2 s after each reply and on change events, one at a time, until stopped", async () => {
    const core = commands();
    const centre = new OperationsCentreModel(core);
    const stop = centre.start();
    window.dispatchEvent(new Event("zvkd-operations-changed"));
    await vi.advanceTimersByTimeAsync(0);
    expect(core.list).toHaveBeenCalledTimes(1);
    expect(core.list).toHaveBeenCalledWith(20);

    await vi.advanceTimersByTimeAsync(1999);
    expect(core.list).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(core.list).toHaveBeenCalledTimes(2);

    window.dispatchEvent(new Event("zvkd-operations-changed"));
    await vi.advanceTimersByTimeAsync(0);
    expect(core.list).toHaveBeenCalledTimes(3);

    stop();
    window.dispatchEvent(new Event("zvkd-operations-changed"));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(core.list).toHaveBeenCalledTimes(3);
  });

  it("keeps the previous list and shows the failure, then clears it at the next reply", async () => {
    const core = commands();
    const centre = new OperationsCentreModel(core);
    const stop = centre.start();
    await vi.advanceTimersByTimeAsync(0);
    core.list.mockRejectedValueOnce("poisoned lock: another task failed inside");
    await vi.advanceTimersByTimeAsync(2000);
    expect(centre.getState()).toMatchObject({
      error: "poisoned lock: another task failed inside",
      operations: [record("1", "running")],
    });

    await vi.advanceTimersByTimeAsync(2000);
    expect(centre.getState().error).toBe("");
    stop();
  });

  it("unfolds and asks to come into view on the dashboard's event", () => {
    const centre = new OperationsCentreModel(commands());
    const stop = centre.start();
    window.dispatchEvent(new Event("zvkd-open-operations"));
    expect(centre.getState()).toMatchObject({ unfolded: true, scrollRequest: 1 });
    stop();
  });
});

describe("detail and retry", () => {
  it("a stored retry replaces the held record, shows it and announces the change", async () => {
    const held = record("9", "error", {
      persistenceError: true,
      errorMessage: "Traitement terminé mais résultat non enregistré : disque plein.",
    });
    let storedAgain = false;
    const core = commands({
      list: async () => [storedAgain ? record("9", "done") : held, record("1", "done")],
      retry: async (id) => {
        storedAgain = true;
        return record(id, "done");
      },
    });
    const centre = new OperationsCentreModel(core);
    const stop = centre.start();
    await vi.advanceTimersByTimeAsync(0);

    const retrying = centre.retry("9");
    expect(centre.getState().retryingId).toBe("9");
    await centre.retry("1");
    expect(core.retry).toHaveBeenCalledTimes(1);
    await retrying;

    expect(centre.getState()).toMatchObject({ retryingId: null, detail: record("9", "done"), error: "" });
    expect(centre.getState().operations[0]).toEqual(record("9", "done"));
    expect(testWindow.dispatched.some((event) => event.type === "zvkd-operations-changed")).toBe(true);
    stop();
  });

  it.each([
    [
      "consult",
      (centre: OperationsCentreModel) => centre.consult("1"),
      { get: () => Promise.reject("QueryReturnedNoRows") },
    ],
    [
      "retry",
      (centre: OperationsCentreModel) => centre.retry("1"),
      { retry: () => Promise.reject("QueryReturnedNoRows") },
    ],
  ])("a failed %s only sets the error line", async (_case, act, failing: Partial<OperationsCommands>) => {
    const centre = new OperationsCentreModel(commands(failing));
    const stop = centre.start();
    await vi.advanceTimersByTimeAsync(0);
    await act(centre);
    expect(centre.getState()).toMatchObject({
      error: "QueryReturnedNoRows",
      detail: null,
      retryingId: null,
      operations: [record("1", "running")],
    });
    stop();
  });
});
