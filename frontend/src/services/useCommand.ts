// The one way a page runs a command: busy while it runs, the progress of a long command shown, the
// reply handed on, and a failure shown in a toast or in the page. Where busy, progress, the reply
// and the failure are kept is the page's choice: fields of its page state survive a visit elsewhere
// (the command goes on and its outcome is there on return); without them they are the component's
// own and end with it.

import { useCallback, useEffect, useRef, useState } from "react";
import {
  callCommand,
  type ArgumentList,
  type CommandName,
  type CommandResults,
  type ProgressPayload,
  type ProgressSubscribe,
} from "./bridge";
import { errorText, useShownProgress, useToast } from "./ui";

/** A value and its setter, as `useState` or a page-state field gives them. */
export type Slot<T> = readonly [T, (value: T) => void];

/** The progress shown from a launch until the command's first event. */
export const STARTED_PROGRESS: ProgressPayload = { done: 0, total: 0, currentName: "" };

export interface TaskOptions<R> {
  /** Where the busy flag lives; the component's own state otherwise. */
  busy?: Slot<boolean>;
  /** The progress event of the command: followed while the page is shown, reset at each launch. */
  progressEvents?: ProgressSubscribe;
  /** Where the progress lives; the component's own state otherwise. */
  progress?: Slot<ProgressPayload | null>;
  /** Where the last reply is written; the component's own state otherwise. */
  result?: Slot<R | null>;
  /** Where the wording of the last failure lives; the component's own state otherwise. */
  error?: Slot<string | null>;
  /**
   * "inline" for a page that shows its failures itself, as an alert in its body: the wording is
   * then only in `error`. "toast" unless given: the failure is also shown in a toast.
   */
  failureShown?: "toast" | "inline";
  /** The title of the failure toast: "Erreur" unless given. */
  failureTitle?: string;
  /** The wording of a failure: `errorText` unless given. */
  failureText?: (failure: unknown) => string;
  /** True for a run whose outcome concerns the component only: once it is gone, nothing is written or shown. */
  whileShown?: boolean;
  /**
   * False for launches that may overlap, as changes to different records: each one runs, and busy
   * holds until the last has ended. True unless given: a launch while one runs is refused.
   */
  exclusive?: boolean;
  /**
   * True for a load whose newest request wins, as a list read again: a launch supersedes the one
   * running on the same busy flag, whose outcome is then dropped (nothing written, nothing shown),
   * and busy holds until the newest has ended. `exclusive` is not read then.
   */
  latest?: boolean;
}

/**
 * Told by a launch whether its outcome is still wanted: false once a newer launch superseded it,
 * or, for a run whose outcome concerns the component only, once the component is gone. A task that
 * writes along the way (as thumbnails group by group) asks it before each write.
 */
export type StillWanted = () => boolean;

/** What one launch does around the command, all of it before busy goes down again. */
export interface RunSteps<R> {
  /** Run at the launch, once busy is up (for example to clear the previous outcome). */
  onStart?: () => void;
  /** Given the reply, awaited while busy holds; a failure thrown here is shown like the command's own. */
  onSuccess?: (result: R) => void | Promise<void>;
}

export interface TaskRunner<R> {
  /** Runs the task unless one already runs; gives its reply, or undefined when refused, failed or dropped. */
  run: (task: (stillWanted: StillWanted) => Promise<R>, steps?: RunSteps<R>) => Promise<R | undefined>;
  busy: boolean;
  progress: ProgressPayload | null;
  /** The wording of the last run's failure; null from each launch on, and before any run. */
  error: string | null;
  result: R | null;
}

export interface CommandRunner<N extends CommandName> extends Omit<TaskRunner<CommandResults[N]>, "run"> {
  /** Runs the command with its arguments unless it already runs; undefined when refused, failed or dropped. */
  run: (args: ArgumentList<N>[0], steps?: RunSteps<CommandResults[N]>) => Promise<CommandResults[N] | undefined>;
}

const NO_PROGRESS_EVENTS: ProgressSubscribe = () => Promise.resolve(() => undefined);

function useSlot<T>(given: Slot<T> | undefined, initial: T): Slot<T> {
  const own = useState<T>(initial);
  return given ?? own;
}

/**
 * Runs any asynchronous work the way a command is run: for a page whose launch joins several
 * calls. Unless the newest launch wins (`latest`), a second launch while one runs is refused,
 * whether the first was started on this screen or before the page was left and shown again (its
 * busy flag then still holds).
 */
export function useTask<R>(options: TaskOptions<R> = {}): TaskRunner<R> {
  const { error: showError } = useToast();
  const [busy, setBusy] = useSlot(options.busy, false);
  const [progress, setProgress] = useSlot(options.progress, null);
  const [result, setResult] = useSlot<R | null>(options.result, null);
  const [error, setError] = useSlot<string | null>(options.error, null);
  // Launches still running, counted per busy flag: a page-state flag is one per active project, and
  // a launch for one project never holds back a launch for another.
  const running = useRef(new Map<(value: boolean) => void, number>());
  // The number of the newest launch per busy flag, for runs where the newest wins.
  const newest = useRef(new Map<(value: boolean) => void, number>());
  const shown = useRef(true);
  // What a launch reads when it runs, so that `run` stays the same function from one render to
  // the next (a page may list it in an effect's dependencies) while never reading a stale flag.
  const reading = useRef({ busy, options });
  reading.current = { busy, options };

  useShownProgress(options.progressEvents ?? NO_PROGRESS_EVENTS, setProgress);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const run = useCallback(
    async (task: (stillWanted: StillWanted) => Promise<R>, steps: RunSteps<R> = {}): Promise<R | undefined> => {
      const { options: given, busy: busyNow } = reading.current;
      const {
        failureTitle = "Erreur",
        failureText = errorText,
        failureShown = "toast",
        whileShown = false,
        progressEvents,
      } = given;
      const supersedes = given.latest === true;
      const runningNow = () => running.current.get(setBusy) ?? 0;
      if (!supersedes && (given.exclusive ?? true) && (runningNow() > 0 || busyNow)) return undefined;
      const launch = (newest.current.get(setBusy) ?? 0) + 1;
      newest.current.set(setBusy, launch);
      const isNewest = () => newest.current.get(setBusy) === launch;
      const stillWanted = () => (!whileShown || shown.current) && (!supersedes || isNewest());
      const withProgress = progressEvents !== undefined;
      running.current.set(setBusy, runningNow() + 1);
      setBusy(true);
      setError(null);
      if (withProgress) setProgress(STARTED_PROGRESS);
      try {
        steps.onStart?.();
        const received = await task(stillWanted);
        if (!stillWanted()) return undefined;
        setResult(received);
        await steps.onSuccess?.(received);
        return received;
      } catch (failure) {
        if (stillWanted()) {
          const message = failureText(failure);
          setError(message);
          if (failureShown === "toast") showError(failureTitle, message);
        }
        return undefined;
      } finally {
        const left = runningNow() - 1;
        if (left > 0) running.current.set(setBusy, left);
        else running.current.delete(setBusy);
        // A superseded launch leaves busy and progress to the newest one.
        if (supersedes ? isNewest() : left === 0) {
          setBusy(false);
          if (withProgress) setProgress(null);
        }
      }
    },
    [setBusy, setError, setProgress, setResult, showError],
  );

  return { run, busy, progress, error, result };
}

/** Runs one command of the core; see `useTask` for what a launch does. */
export function useCommand<N extends CommandName>(
  command: N,
  options: TaskOptions<CommandResults[N]> = {},
): CommandRunner<N> {
  const task = useTask<CommandResults[N]>(options);
  const { run: runTask } = task;
  const run = useCallback(
    (args: ArgumentList<N>[0], steps?: RunSteps<CommandResults[N]>) =>
      runTask(() => callCommand(command, ...([args] as ArgumentList<N>)), steps),
    [command, runTask],
  );
  return { ...task, run };
}
