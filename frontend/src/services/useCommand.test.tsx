// @vitest-environment jsdom
import { act, cleanup, render, renderHook } from "@testing-library/react";
import { useEffect, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, listen } from "../platform";
import type { ProgressPayload } from "./bridge";
import { definePageState, pageFieldHook } from "./store";
import { deferred, toastTexts, withToasts } from "./testPage";
import { ToastProvider } from "./toasts";
import { STARTED_PROGRESS, useCommand, useTask, type TaskOptions } from "./useCommand";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

/** A reply the test settles by hand. */
const wrapper = withToasts;

let reply: ReturnType<typeof deferred<unknown>>;
let progressHandler: ((event: { payload: ProgressPayload }) => void) | null;

beforeEach(() => {
  reply = deferred<unknown>();
  progressHandler = null;
  vi.mocked(invoke).mockReset();
  vi.mocked(invoke).mockImplementation(() => reply.promise);
  vi.mocked(listen).mockReset();
  vi.mocked(listen).mockImplementation(async (_event, handler) => {
    progressHandler = handler as typeof progressHandler;
    return () => undefined;
  });
});

afterEach(cleanup);

const subscribeTestProgress = (handler: (payload: ProgressPayload) => void) =>
  listen<ProgressPayload>("test://progress", (event) => handler(event.payload));

function renderTask(options: TaskOptions<string> = {}) {
  return renderHook(() => useTask<string>({ progressEvents: subscribeTestProgress, ...options }), { wrapper });
}

describe("running a command", () => {
  it("is busy with an empty progress while it runs, then hands the reply on and comes back down", async () => {
    const { result } = renderHook(
      () => useCommand("check_backup_destination", { progressEvents: subscribeTestProgress }),
      { wrapper },
    );
    const steps = { onStart: vi.fn(), onSuccess: vi.fn() };
    let running: Promise<unknown> = Promise.resolve();
    act(() => {
      running = result.current.run({ source: "/card", dest: "/disk" }, steps);
    });
    expect(invoke).toHaveBeenCalledWith("check_backup_destination", { source: "/card", dest: "/disk" });
    expect(steps.onStart).toHaveBeenCalledOnce();
    expect(result.current).toMatchObject({ busy: true, progress: STARTED_PROGRESS, error: null, result: null });

    const moving = { done: 2, total: 5, currentName: "IMG_0002.CR3" };
    act(() => progressHandler?.({ payload: moving }));
    expect(result.current.progress).toEqual(moving);

    await act(async () => {
      reply.resolve(null);
      await running;
    });
    expect(steps.onSuccess).toHaveBeenCalledWith(null);
    expect(result.current).toMatchObject({ busy: false, progress: null, error: null, result: null });
    expect(toastTexts()).toEqual([]);
  });

  it.each([
    ["a plain refusal, shown as its text", {}, "disque plein", "Erreur | disque plein"],
    [
      "a known code, shown in its French wording",
      {},
      "BACKUP_DEST_EQUALS_SOURCE: /card",
      "Erreur | Destination refusée : elle correspond à la carte source. Choisissez un autre disque.",
    ],
    [
      "the page's own title and wording",
      { failureTitle: "Analyse audio impossible", failureText: (failure: unknown) => `Échec : ${String(failure)}` },
      "muet",
      "Analyse audio impossible | Échec : muet",
    ],
  ])("shows %s in one toast and comes back down", async (_case, options, refusal, shown) => {
    const { result } = renderTask(options);
    const onSuccess = vi.fn();
    let outcome: unknown = "pending";
    await act(async () => {
      const running = result.current.run(() => Promise.reject(refusal), { onSuccess });
      outcome = await running;
    });
    expect(outcome).toBeUndefined();
    expect(onSuccess).not.toHaveBeenCalled();
    expect(toastTexts()).toEqual([shown]);
    expect(result.current).toMatchObject({ busy: false, progress: null, error: shown.split(" | ")[1], result: null });
  });

  it("shows a failure of the page's own step like the command's", async () => {
    const { result } = renderTask();
    await act(async () => {
      await result.current.run(() => Promise.resolve("ok"), {
        onSuccess: () => {
          throw new Error("réponse illisible");
        },
      });
    });
    expect(toastTexts()).toEqual(["Erreur | réponse illisible"]);
    expect(result.current.busy).toBe(false);
  });

  it("refuses a second launch while one runs, and takes one again once it ended", async () => {
    const { result } = renderHook(() => useCommand("list_followup_clients"), { wrapper });
    // The same function all along: a page may start a load from an effect that lists it.
    const sameRun = result.current.run;
    let first: Promise<unknown> = Promise.resolve();
    let second: Promise<unknown> = Promise.resolve();
    act(() => {
      first = result.current.run({});
      second = result.current.run({});
    });
    await expect(second).resolves.toBeUndefined();
    expect(invoke).toHaveBeenCalledOnce();

    await act(async () => {
      reply.resolve([]);
      await first;
    });
    expect(result.current.result).toEqual([]);
    expect(result.current.run).toBe(sameRun);
    reply = deferred<unknown>();
    act(() => void result.current.run({}));
    expect(invoke).toHaveBeenCalledTimes(2);
  });
  it("lets overlapping launches run when asked, busy until the last has ended", async () => {
    const { result } = renderTask({ exclusive: false });
    const first = deferred<string>();
    const second = deferred<string>();
    let runs: Array<Promise<unknown>> = [];
    act(() => {
      runs = [result.current.run(() => first.promise), result.current.run(() => second.promise)];
    });
    await act(async () => {
      first.resolve("un");
      await runs[0];
    });
    expect(result.current).toMatchObject({ busy: true, progress: STARTED_PROGRESS });
    await act(async () => {
      second.resolve("deux");
      await runs[1];
    });
    expect(result.current).toMatchObject({ busy: false, progress: null, result: "deux" });
  });
  it.each([
    ["in a toast as well, unless told otherwise", {}, ["Erreur | disque plein"]],
    ["only in the page when it shows its failures itself", { failureShown: "inline" as const }, []],
  ])("tells a failure %s, and keeps its wording where the page asked", async (_case, options, toasts) => {
    const { result } = renderHook(
      () => {
        const kept = useState<string | null>("échec précédent");
        return { task: useTask<string>({ error: kept, ...options }), kept: kept[0] };
      },
      { wrapper },
    );
    let running: Promise<unknown> = Promise.resolve();
    act(() => {
      running = result.current.task.run(() => reply.promise as Promise<string>);
    });
    // A launch clears the previous failure.
    expect(result.current.kept).toBeNull();
    await act(async () => {
      reply.reject("disque plein");
      await running;
    });
    expect(result.current.kept).toBe("disque plein");
    expect(result.current.task.error).toBe("disque plein");
    expect(toastTexts()).toEqual(toasts);
  });

  it("keeps busy up while the page's own step after the reply runs", async () => {
    const { result } = renderTask();
    const listed = deferred<void>();
    let running: Promise<unknown> = Promise.resolve();
    await act(async () => {
      running = result.current.run(() => Promise.resolve("scan"), { onSuccess: () => listed.promise });
      await Promise.resolve();
    });
    expect(result.current).toMatchObject({ busy: true, result: "scan" });
    await act(async () => {
      listed.resolve();
      await running;
    });
    expect(result.current.busy).toBe(false);
  });

  describe("when the newest launch wins", () => {
    // Two loads, the first one answering before or after the second: what the page ends with is
    // always the second's outcome, and busy holds until the second has ended.
    it.each([
      ["the older answers first", ["older", "newer"]],
      ["the older answers last", ["newer", "older"]],
    ] as const)("never lets an older reply overwrite a newer one: %s", async (_case, order) => {
      const { result } = renderTask({ latest: true });
      const replies = { older: deferred<string>(), newer: deferred<string>() };
      const wanted: Record<string, () => boolean> = {};
      const runs: Record<string, Promise<unknown>> = {};
      act(() => {
        for (const which of ["older", "newer"] as const)
          runs[which] = result.current.run((stillWanted) => {
            wanted[which] = stillWanted;
            return replies[which].promise;
          });
      });
      expect(wanted.older?.()).toBe(false);
      expect(wanted.newer?.()).toBe(true);
      for (const which of order) {
        await act(async () => {
          replies[which].resolve(`liste ${which}`);
          await runs[which];
        });
        expect(result.current.busy).toBe(which === "older" && order[0] === "older");
      }
      await expect(runs.older).resolves.toBeUndefined();
      expect(result.current).toMatchObject({ busy: false, progress: null, result: "liste newer", error: null });
    });

    it("drops an older failure: nothing shown, nothing kept", async () => {
      const { result } = renderTask({ latest: true });
      const older = deferred<string>();
      let runs: Array<Promise<unknown>> = [];
      act(() => {
        runs = [result.current.run(() => older.promise), result.current.run(() => Promise.resolve("à jour"))];
      });
      await act(async () => {
        await runs[1];
        older.reject("dossier introuvable");
        await runs[0];
      });
      expect(toastTexts()).toEqual([]);
      expect(result.current).toMatchObject({ busy: false, result: "à jour", error: null });
    });
  });

  it("never holds back a launch on another busy flag, as another project's page state", async () => {
    const { result, rerender } = renderHook(
      ({ project }: { project: "a" | "b" }) => {
        const busyA = useState(false);
        const busyB = useState(false);
        return useTask<string>({ busy: project === "a" ? busyA : busyB });
      },
      { wrapper, initialProps: { project: "a" as "a" | "b" } },
    );
    const launched = vi.fn(() => reply.promise as Promise<string>);
    act(() => void result.current.run(launched));
    rerender({ project: "b" });
    act(() => void result.current.run(launched));
    expect(launched).toHaveBeenCalledTimes(2);
    rerender({ project: "a" });
    expect(result.current.busy).toBe(true);
    await act(async () => expect(await result.current.run(launched)).toBeUndefined());
    expect(launched).toHaveBeenCalledTimes(2);
  });
});

const useTestField = pageFieldHook(definePageState("UseCommandTestPage", { result: ["report"], busy: ["busy"] }));

function useStoredTask(options: TaskOptions<string> = {}) {
  const busy = useTestField("busy", false);
  const report = useTestField<string | null>("report", null);
  return useTask<string>({ busy, result: report, ...options });
}

describe("a command whose page is left while it runs", () => {
  it("still writes its reply to the page state, where the page finds it and its busy flag on return", async () => {
    const first = renderHook(() => useStoredTask(), { wrapper });
    let running: Promise<unknown> = Promise.resolve();
    act(() => {
      running = first.result.current.run(() => reply.promise as Promise<string>);
    });
    first.unmount();

    const back = renderHook(() => useStoredTask(), { wrapper });
    expect(back.result.current.busy).toBe(true);
    await expect(back.result.current.run(() => Promise.resolve("twice"))).resolves.toBeUndefined();

    await act(async () => {
      reply.resolve("rapport");
      await running;
    });
    expect(back.result.current).toMatchObject({ busy: false, result: "rapport" });
  });

  it.each([
    ["still shows its failure", false, ["Erreur | core arrêté"]],
    ["shows nothing when its outcome concerns the page only", true, []],
  ])("%s once the page is gone", async (_case, whileShown, shown) => {
    const started: Array<Promise<unknown>> = [];
    function Page() {
      const { run } = useTask<string>({ whileShown });
      useEffect(() => {
        started.push(run(() => reply.promise as Promise<string>));
        // Launched once, as the page opens.
        // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberately run on arrival only
      }, []);
      return null;
    }
    // The toasts outlive the page, as in the application.
    const app = render(
      <ToastProvider>
        <Page />
      </ToastProvider>,
    );
    app.rerender(<ToastProvider />);
    await act(async () => {
      reply.reject("core arrêté");
      await Promise.all(started);
    });
    expect(toastTexts()).toEqual(shown);
  });
});
