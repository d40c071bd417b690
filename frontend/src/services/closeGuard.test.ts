import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CloseRequestEvent } from "../platform";
import { CloseGuardModel, setStudioRestoring, type CloseGuardDeps } from "./closeGuard";
import { DRAFT_ERROR_EVENT } from "./drafts";
import { installTestWindow } from "./testWindow";

vi.mock("../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(),
  openDialog: vi.fn(),
  destroyWindow: vi.fn(),
  onCloseRequested: vi.fn(),
  insideDesktopHost: false,
}));

function closeRequest(): CloseRequestEvent & { cancelled: () => boolean } {
  let prevented = false;
  return {
    preventDefault: () => {
      prevented = true;
    },
    get defaultPrevented() {
      return prevented;
    },
    cancelled: () => prevented,
  };
}

/** A guard whose every step is recorded; `waitForQuiet` resolves when the test says so. */
function recordedGuard(overrides: Partial<CloseGuardDeps> = {}) {
  const steps: string[] = [];
  let endWait: (error?: unknown) => void = () => undefined;
  const deps: CloseGuardDeps = {
    flushDrafts: async () => void steps.push("drafts"),
    flushRatings: async () => void steps.push("ratings"),
    waitForQuiet: () =>
      new Promise<void>((resolve, reject) => {
        steps.push("wait");
        endWait = (error) => (error === undefined ? resolve() : reject(error));
      }),
    endClosing: () => void steps.push("end closing"),
    destroyWindow: async () => void steps.push("destroy"),
    onCloseRequested: async () => () => undefined,
    insideDesktopHost: true,
    ...overrides,
  };
  const guard = new CloseGuardModel(deps);
  return { guard, steps, endWait: (error?: unknown) => endWait(error) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  installTestWindow();
});

afterEach(() => {
  setStudioRestoring(false);
  vi.unstubAllGlobals();
});

describe("close request", () => {
  it("cancels the close, saves, waits, saves again, then destroys the window", async () => {
    const { guard, steps, endWait } = recordedGuard();
    const request = closeRequest();
    const attempt = guard.handleCloseRequest(request);
    expect(request.cancelled()).toBe(true);
    expect(guard.getState().closing).toBe(true);
    await settle();
    expect(steps).toEqual(["drafts", "ratings", "wait"]);

    const second = closeRequest();
    await guard.handleCloseRequest(second);
    expect(second.cancelled()).toBe(true);

    endWait();
    await attempt;
    expect(steps).toEqual(["drafts", "ratings", "wait", "drafts", "ratings", "destroy"]);
  });

  it.each([
    [
      "a result held in memory",
      {
        waitForQuiet: () =>
          Promise.reject(new Error("Résultat non enregistré : réessayez son enregistrement avant de fermer.")),
      },
      "Résultat non enregistré : réessayez son enregistrement avant de fermer.",
    ],
    [
      "a draft the core refuses",
      { flushDrafts: () => Promise.reject("Brouillon trop volumineux") },
      "Brouillon trop volumineux",
    ],
    [
      "a rating that cannot be written",
      { flushRatings: () => Promise.reject("database is locked") },
      "database is locked",
    ],
    ["a window that will not close", { destroyWindow: () => Promise.reject("destroy refused") }, "destroy refused"],
  ])("suspends the close on %s and allows another attempt", async (_case, failing, message) => {
    const { guard, steps, endWait } = recordedGuard(failing as Partial<CloseGuardDeps>);
    const attempt = guard.handleCloseRequest(closeRequest());
    await settle();
    endWait();
    await attempt;

    expect(guard.getState()).toMatchObject({
      closing: false,
      banner: `Fermeture suspendue : enregistrement ou opération non confirmé. ${message}`,
    });
    expect(steps).toContain("end closing");
    expect(steps).not.toContain("destroy");

    steps.length = 0;
    void guard.handleCloseRequest(closeRequest());
    await settle();
    expect(steps.length).toBeGreaterThan(0);
  });

  it("only cancels the close during a studio restore", async () => {
    const { guard, steps } = recordedGuard();
    setStudioRestoring(true);
    const request = closeRequest();
    await guard.handleCloseRequest(request);
    expect(request.cancelled()).toBe(true);
    expect(steps).toEqual([]);
    expect(guard.getState().closing).toBe(false);
  });
});

describe("banner", () => {
  it("shows a draft failure and clears it once drafts and ratings save again", async () => {
    let draftsFail = true;
    const { guard } = recordedGuard({
      flushDrafts: async () => (draftsFail ? Promise.reject("Workspace invalide") : undefined),
    });
    const stop = guard.start();
    window.dispatchEvent(new CustomEvent(DRAFT_ERROR_EVENT, { detail: "Workspace invalide" }));
    expect(guard.getState().banner).toBe("Brouillon non enregistré : Workspace invalide");

    await guard.retrySave();
    expect(guard.getState().banner).toBe("Workspace invalide");
    draftsFail = false;
    await guard.retrySave();
    expect(guard.getState().banner).toBe("");
    stop();
  });

  it("follows the restoring flag and drops a close watch registered after it stopped", async () => {
    const unwatch = vi.fn();
    let registered: (stop: () => void) => void = () => undefined;
    const { guard } = recordedGuard({ onCloseRequested: () => new Promise((resolve) => (registered = resolve)) });
    const stop = guard.start();
    setStudioRestoring(true);
    expect(guard.getState().restoring).toBe(true);
    stop();
    registered(unwatch);
    await settle();
    expect(unwatch).toHaveBeenCalledTimes(1);
  });

  it("shows a failed close watch", async () => {
    const { guard } = recordedGuard({ onCloseRequested: () => Promise.reject("watch_close refusé") });
    const stop = guard.start();
    await settle();
    expect(guard.getState().banner).toBe("watch_close refusé");
    stop();
  });
});
