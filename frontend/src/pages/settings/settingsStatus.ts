// What the sections of the studio settings page share: one action at a time (the busy flag that
// disables their fields and buttons), one alert for the last failure, one notice for the last success.

import { useCallback, useState } from "react";
import { failureText } from "../../services/ui";
import { useTask, type Slot, type TaskOptions } from "../../services/useCommand";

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
  /** How a section runs a command of its own: its failure told in the page's alert, as the core words it. */
  commandOptions: Pick<TaskOptions<unknown>, "error" | "failureShown" | "failureText" | "whileShown">;
}

export function useSettingsPageStatus(initialNotice = ""): SettingsPageStatus {
  const [notice, setNotice] = useState(initialNotice);
  const failure: Slot<string | null> = useState<string | null>(null);
  const [error, setFailure] = failure;
  const commandOptions = { error: failure, failureShown: "inline", failureText, whileShown: true } as const;
  const { run: runTask, busy } = useTask<string | null>(commandOptions);

  const setError = useCallback((text: string) => setFailure(text === "" ? null : text), [setFailure]);
  const run = useCallback(
    async (action: () => Promise<string | null>) => {
      await runTask(action, {
        onSuccess: (done) => {
          if (done !== null) setNotice(done);
        },
      });
    },
    [runTask],
  );

  return { busy, error: error ?? "", notice, setNotice, setError, run, commandOptions };
}
