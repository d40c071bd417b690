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
    (callCommand("get_dashboard_summary") as Promise<DashboardSummary>).then(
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
    callCommand("ping").then(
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
