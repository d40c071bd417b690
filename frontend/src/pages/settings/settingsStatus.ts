// What the sections of the studio settings page share: one action at a time (the busy flag that
// disables their fields and buttons), one alert for the last failure, one notice for the last success.

import { useCallback, useEffect, useRef, useState } from "react";
import { failureText } from "../../services/ui";

export interface SettingsPageStatus {
  busy: boolean;
  /** The last failure's text; empty when none. */
  error: string;
  /** The last success's text; empty when none. */
  notice: string;
  setNotice: (text: string) => void;
  setError: (text: string) => void;
  /**
   * Runs one action of the page: busy while it runs and the error cleared at its start; the text it
   * gives, when any, becomes the notice; its failure becomes the error. Nothing is written once the
   * page is left.
   */
  run: (action: () => Promise<string | null>) => Promise<void>;
}

export function useSettingsPageStatus(initialNotice = ""): SettingsPageStatus {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState(initialNotice);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const run = useCallback(async (action: () => Promise<string | null>) => {
    setBusy(true);
    setError("");
    try {
      const done = await action();
      if (shown.current && done !== null) setNotice(done);
    } catch (failure) {
      if (shown.current) setError(failureText(failure));
    } finally {
      if (shown.current) setBusy(false);
    }
  }, []);

  return { busy, error, notice, setNotice, setError, run };
}
