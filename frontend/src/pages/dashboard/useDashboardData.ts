import { useCallback, useEffect, useRef, useState } from "react";
import { callCommand, OPERATIONS_CHANGED_EVENT } from "../../services/bridge";
import { failureText } from "../../services/ui";
import { holdFirstDraw } from "../../shell/firstDraw";
import type { CoreState, DashboardSummary, LoadState } from "./dashboardModel";

export interface DashboardData {
  summary: DashboardSummary | null;
  load: LoadState;
  error: string;
  core: CoreState;
  reload: () => void;
}

type Settled<T> = { fulfilled: true; value: T } | { fulfilled: false; reason: unknown };

interface EarlyLoad {
  summary: Promise<DashboardSummary>;
  ping: Promise<unknown>;
  /** Both answers, once both have come. */
  settled: { summary: Settled<DashboardSummary>; ping: Settled<unknown> } | null;
}

let earlyLoad: EarlyLoad | null = null;

function settle<T>(promise: Promise<T>): Promise<Settled<T>> {
  return promise.then(
    (value): Settled<T> => ({ fulfilled: true, value }),
    (reason: unknown): Settled<T> => ({ fulfilled: false, reason }),
  );
}

/**
 * Asks the core for the dashboard's figures while the interface is still being built, so that
 * they are there when the page first draws: the first drawing waits for them (within its bound)
 * and the page starts with them, and its first load takes these answers instead of asking
 * again. Only in the desktop window, started on the dashboard.
 */
function startEarlyLoad(): void {
  const desktop =
    typeof window !== "undefined" && (window as { __zorvellBridge?: unknown }).__zorvellBridge !== undefined;
  if (!desktop || window.location.pathname !== "/") return;
  const early: EarlyLoad = {
    summary: callCommand("get_dashboard_summary"),
    ping: callCommand("ping"),
    settled: null,
  };
  earlyLoad = early;
  // Settled here, so never an unhandled rejection while the answers wait to be taken.
  holdFirstDraw(
    Promise.all([settle(early.summary), settle(early.ping)]).then(([summary, ping]) => {
      early.settled = { summary, ping };
    }),
  );
}

startEarlyLoad();

interface DashboardState {
  summary: DashboardSummary | null;
  load: LoadState;
  error: string;
  core: CoreState;
}

/** The page's first state: the early answers when they have come, else a load under way. */
function firstState(): DashboardState {
  const settled = earlyLoad?.settled;
  if (!settled) return { summary: null, load: "loading", error: "", core: "checking" };
  const { summary, ping } = settled;
  return {
    summary: summary.fulfilled ? summary.value : null,
    load: summary.fulfilled ? "ready" : "error",
    error: summary.fulfilled ? "" : failureText(summary.reason),
    core: ping.fulfilled && ping.value === "pong" ? "ready" : "offline",
  };
}

function takeEarlyLoad(): EarlyLoad | null {
  const taken = earlyLoad;
  earlyLoad = null;
  return taken;
}

/**
 * The studio summary and the core's liveness, loaded when the page shows, when an operation
 * starts or ends, and when the window regains the focus. Loads may overlap: only the answers of
 * the latest one are applied, and none once the page is left.
 */
export function useDashboardData(): DashboardData {
  const [first] = useState(firstState);
  const [summary, setSummary] = useState<DashboardSummary | null>(first.summary);
  const [load, setLoad] = useState<LoadState>(first.load);
  const [error, setError] = useState(first.error);
  const [core, setCore] = useState<CoreState>(first.core);
  const loadCounter = useRef(0);

  const reload = useCallback(() => {
    const thisLoad = ++loadCounter.current;
    const isLatest = () => loadCounter.current === thisLoad;
    const early = takeEarlyLoad();
    // Early answers already shown stay on screen: their handlers below set the same state.
    if (!early?.settled) {
      setLoad("loading");
      setCore("checking");
    }
    (early?.summary ?? callCommand("get_dashboard_summary")).then(
      (received) => {
        if (!isLatest()) return;
        setSummary(received);
        setLoad("ready");
        setError("");
      },
      (failure: unknown) => {
        if (!isLatest()) return;
        setLoad("error");
        setError(failureText(failure));
      },
    );
    (early?.ping ?? callCommand("ping")).then(
      (answer) => isLatest() && setCore(answer === "pong" ? "ready" : "offline"),
      () => isLatest() && setCore("offline"),
    );
  }, []);

  useEffect(() => {
    reload();
    window.addEventListener(OPERATIONS_CHANGED_EVENT, reload);
    window.addEventListener("focus", reload);
    return () => {
      // Answers still on their way belong to a page that is gone.
      loadCounter.current += 1;
      window.removeEventListener(OPERATIONS_CHANGED_EVENT, reload);
      window.removeEventListener("focus", reload);
    };
  }, [reload]);

  return { summary, load, error, core, reload };
}
