// Reading from the core while a view is shown: the wait, the failure or the value, and a late
// answer to a request already replaced is dropped.

import { useEffect, useState } from "react";
import { useTask } from "../../services/useCommand";

export type Load<T> = { state: "loading" } | { state: "error"; text: string } | { state: "ready"; value: T };

export interface Page<T> {
  items: T[];
  nextOffset?: number | null;
}

/**
 * Loads with `load` whenever one of `keys` changes; the newest request wins, a late answer to an
 * older one (or to a view already closed) is dropped. A failure is told in the view, not in a toast.
 */
export function useLoad<T>(load: () => Promise<T>, keys: readonly unknown[]): Load<T> {
  // The value is wrapped so that a load whose value is null still reads as done.
  const loading = useTask<{ value: T }>({ latest: true, whileShown: true, failureShown: "inline" });
  const { run } = loading;
  useEffect(() => {
    void run(async () => ({ value: await load() }));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the keys name what `load` reads
  }, keys);
  if (loading.busy) return { state: "loading" };
  if (loading.error !== null) return { state: "error", text: loading.error };
  return loading.result === null ? { state: "loading" } : { state: "ready", value: loading.result.value };
}

/** One page of a project's list at a time, read again when the page or a retry asks. */
export function usePagedList<T>(projectId: string, list: (offset: number) => Promise<Page<T>>) {
  const [offset, setOffset] = useState(0);
  const [retries, setRetries] = useState(0);
  const loaded = useLoad(() => list(offset), [projectId, offset, retries]);
  return { offset, setOffset, loaded, retry: () => setRetries((n) => n + 1) };
}
