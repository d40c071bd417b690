// Reading from the core while a view is shown: the wait, the failure or the value, and a late
// answer to a request already replaced is dropped.

import { useEffect, useState } from "react";
import { errorText } from "../../services/ui";

export type Load<T> = { state: "loading" } | { state: "error"; text: string } | { state: "ready"; value: T };

export interface Page<T> {
  items: T[];
  nextOffset?: number | null;
}

/** Loads with `load` whenever one of `keys` changes; a late answer to an older request is ignored. */
export function useLoad<T>(load: () => Promise<T>, keys: readonly unknown[]): Load<T> {
  const [loaded, setLoaded] = useState<Load<T>>({ state: "loading" });
  useEffect(() => {
    let current = true;
    setLoaded({ state: "loading" });
    load().then(
      (value) => current && setLoaded({ state: "ready", value }),
      (failure: unknown) => current && setLoaded({ state: "error", text: errorText(failure) }),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the keys name what `load` reads
  }, keys);
  return loaded;
}

/** One page of a project's list at a time, read again when the page or a retry asks. */
export function usePagedList<T>(projectId: string, list: (offset: number) => Promise<Page<T>>) {
  const [offset, setOffset] = useState(0);
  const [retries, setRetries] = useState(0);
  const loaded = useLoad(() => list(offset), [projectId, offset, retries]);
  return { offset, setOffset, loaded, retry: () => setRetries((n) => n + 1) };
}
