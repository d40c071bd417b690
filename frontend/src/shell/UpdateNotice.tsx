import { useEffect, useRef } from "react";
import { callCommand } from "../services/bridge";
import { useToast } from "../services/ui";

/**
 * Asks the core once per start whether a newer version exists and, if so, leaves a notice until
 * the user closes it. Draws nothing itself; a failed check stays silent (no network, no server).
 */
export function UpdateNotice() {
  const { toast } = useToast();
  // The check runs once per mount of the layout, whatever the identity of the toast function.
  const toastRef = useRef(toast);
  toastRef.current = toast;

  useEffect(() => {
    let mounted = true;
    callCommand("check_app_update").then(
      (check) => {
        const version = check?.available?.version;
        if (!mounted || !version) return;
        toastRef.current({
          tone: "info",
          title: `Version ${version} disponible`,
          message: "Installez-la depuis Paramètres studio › Mises à jour.",
          duration: 0,
        });
      },
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, []);

  return null;
}
