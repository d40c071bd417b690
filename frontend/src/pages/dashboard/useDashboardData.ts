import { useCallback, useEffect, useRef, useState } from "react";
import { callCommand, OPERATIONS_CHANGED_EVENT } from "../../services/bridge";
import { failureText } from "../../services/ui";
import type { CoreState, DashboardSummary, LoadState } from "./dashboardModel";

export interface DashboardData {
  summary: DashboardSummary | null;
  load: LoadState;
  error: string;
  core: CoreState;
  reload: () => void;
}

interface EarlyLoad {
  summary: Promise<DashboardSummary>;
  ping: Promise<unknown>;
}

let earlyLoad: EarlyLoad | null = null;

/**
 * Asks the core for the dashboard's figures while the interface is still being built, so that
 * they are there when the page first draws; the page's first load takes these answers instead of
 * asking again. Only in the desktop window, started on the dashboard.
 */
function startEarlyLoad(): void {
  const desktop = typeof window !== "undefined" && (window as { __zorvellBridge?: unknown }).__zorvellBridge !== undefined;
  if (!desktop || window.location.pathname !== "/") return;
  earlyLoad = { summary: callCommand("get_dashboard_summary") as Promise<DashboardSummary>, ping: callCommand("ping") };
  // Handled when taken; never an unhandled rejection meanwhile.
  earlyLoad.summary.catch(() => undefined);
  earlyLoad.ping.catch(() => undefined);
}

startEarlyLoad();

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
  const [summary, setSummary] = useState<DashboardSummary | null>(null);
  const [load, setLoad] = useState<LoadState>("loading");
  const [error, setError] = useState("");
  const [core, setCore] = useState<CoreState>("checking");
  const loadCounter = useRef(0);

  const reload = useCallback(() => {
    const thisLoad = ++loadCounter.current;
    const isLatest = () => loadCounter.current === thisLoad;
    setLoad("loading");
    setCore("checking");
    const early = takeEarlyLoad();
    (early?.summary ?? (callCommand("get_dashboard_summary") as Promise<DashboardSummary>)).then(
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
