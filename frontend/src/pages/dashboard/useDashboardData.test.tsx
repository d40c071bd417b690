// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../../platform";
import type { DashboardSummary } from "./dashboardModel";
import { useDashboardData } from "./useDashboardData";

// One mock for every copy of the modules, those imported afresh by a test included.
const platform = vi.hoisted(() => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));
vi.mock("../../platform", () => platform);

const core = vi.mocked(invoke);

interface Pending {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

/** Every call of the page waits here, by command, in call order, until the test settles it. */
const calls: Record<string, Pending[]> = {};

function summary(activeProjects: number): DashboardSummary {
  const deliveries = {
    neverChecked: 0,
    nonConformant: 0,
    partial: 0,
    stale: 0,
    failed: 0,
    conformant: 0,
    unknown: 0,
    checking: 0,
  };
  return { activeProjects, cardsToWatch: 0, pendingExports: 0, deliveries, recentProjects: [], deliveryAttention: [] };
}

function answer(command: string, index: number): Pending {
  const pending = calls[command]?.[index];
  if (!pending) throw new Error(`no call ${index} of ${command}`);
  return pending;
}

beforeEach(() => {
  for (const command of Object.keys(calls)) delete calls[command];
  core.mockReset();
  core.mockImplementation(
    (command: string) =>
      new Promise((resolve, reject) => {
        (calls[command] ??= []).push({ resolve, reject });
      }),
  );
});

afterEach(cleanup);

describe("dashboard loads", () => {
  it("applies only the latest load, whichever answer arrives first", async () => {
    const { result } = renderHook(() => useDashboardData());
    expect(result.current).toMatchObject({ load: "loading", core: "checking" });
    // The window comes back into focus while the first load is on its way.
    act(() => void window.dispatchEvent(new Event("focus")));

    await act(async () => answer("get_dashboard_summary", 1).resolve(summary(2)));
    await act(async () => answer("get_dashboard_summary", 0).resolve(summary(9)));
    await act(async () => answer("ping", 0).resolve("pong"));
    expect(result.current).toMatchObject({ load: "ready", core: "checking" });
    expect(result.current.summary?.activeProjects).toBe(2);

    await act(async () => answer("ping", 1).resolve("pong"));
    expect(result.current.core).toBe("ready");
  });

  it.each([
    ["an answer other than pong", (ping: Pending) => ping.resolve("pong ")],
    ["a failed ping", (ping: Pending) => ping.reject("connexion perdue")],
  ])("reads the core as offline on %s, the figures unaffected", async (_case, settle) => {
    const { result } = renderHook(() => useDashboardData());
    await act(async () => answer("get_dashboard_summary", 0).resolve(summary(1)));
    await act(async () => settle(answer("ping", 0)));
    expect(result.current).toMatchObject({ load: "ready", core: "offline", error: "" });
  });

  it("shows a failed summary until a new load, which an ended operation starts", async () => {
    const { result } = renderHook(() => useDashboardData());
    await act(async () => answer("get_dashboard_summary", 0).reject("database is locked"));
    expect(result.current).toMatchObject({ load: "error", error: "database is locked" });

    act(() => void window.dispatchEvent(new Event("zvkd-operations-changed")));
    expect(result.current.load).toBe("loading");
    await act(async () => answer("get_dashboard_summary", 1).resolve(summary(0)));
    expect(result.current).toMatchObject({ load: "ready", error: "" });
  });

  it("drops the answers and stops listening once the page is left", async () => {
    const { result, unmount } = renderHook(() => useDashboardData());
    const shown = result.current;
    unmount();
    await act(async () => answer("get_dashboard_summary", 0).resolve(summary(3)));
    window.dispatchEvent(new Event("focus"));
    expect(calls.get_dashboard_summary).toHaveLength(1);
    expect(result.current).toBe(shown);
  });
});

describe("dashboard answers asked while the interface starts, in the desktop window", () => {
  /** The hook and the first drawing of a page started afresh in the desktop window, on the dashboard. */
  async function startInDesktopWindow() {
    vi.resetModules();
    Object.defineProperty(window, "__zorvellBridge", { value: {}, configurable: true });
    try {
      const hook = await import("./useDashboardData");
      const firstDraw = await import("../../shell/firstDraw");
      return { useFresh: hook.useDashboardData, firstDrawReady: firstDraw.firstDrawReady };
    } finally {
      delete (window as { __zorvellBridge?: unknown }).__zorvellBridge;
    }
  }

  it.each([
    {
      case: "figures and a live core",
      settle: () => {
        answer("get_dashboard_summary", 0).resolve(summary(4));
        answer("ping", 0).resolve("pong");
      },
      first: { load: "ready", core: "ready", error: "" },
      projects: 4,
    },
    {
      case: "a failed summary and a failed ping",
      settle: () => {
        answer("get_dashboard_summary", 0).reject("database is locked");
        answer("ping", 0).reject("connexion perdue");
      },
      first: { load: "error", core: "offline", error: "database is locked" },
      projects: undefined,
    },
  ])("first draws the page with its answers when they came in time: $case", async ({ settle, first, projects }) => {
    const { useFresh, firstDrawReady } = await startInDesktopWindow();
    expect(calls.get_dashboard_summary).toHaveLength(1);
    settle();
    await firstDrawReady(60_000);

    const { result } = renderHook(() => useFresh());
    expect(result.current).toMatchObject(first);
    expect(result.current.summary?.activeProjects).toBe(projects);
    await act(async () => undefined);
    // The first load took the early answers: nothing asked again, nothing changed on screen.
    expect(calls.get_dashboard_summary).toHaveLength(1);
    expect(result.current).toMatchObject(first);
  });

  it("draws a page still loading when the answers are late, and takes them when they come", async () => {
    const { useFresh, firstDrawReady } = await startInDesktopWindow();
    await firstDrawReady(0);

    const { result } = renderHook(() => useFresh());
    expect(result.current).toMatchObject({ load: "loading", core: "checking" });
    await act(async () => answer("get_dashboard_summary", 0).resolve(summary(2)));
    await act(async () => answer("ping", 0).resolve("pong"));
    expect(calls.get_dashboard_summary).toHaveLength(1);
    expect(result.current).toMatchObject({ load: "ready", core: "ready" });
    expect(result.current.summary?.activeProjects).toBe(2);
  });
});
