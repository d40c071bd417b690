// The composite of the pair on screen, drawn by the core in the chosen layout. Requests run one at a
// time across visits; one whose pair, layout or project changed while it waited is skipped.

import { useEffect, useRef, useState } from "react";
import { callCommand } from "../../services/bridge";
import { errorText } from "../../services/ui";
import { compositeKey, createSerialQueue, type BeforeAfterPair, type Layout } from "./beforeAfterModel";
import { useBeforeAfterField } from "./pageState";

interface CompositePreview {
  key: string;
  requestId: number;
  data: string | null;
  loading: boolean;
  error: string | null;
}

// The page's preview requests, one at a time across visits.
const enqueuePreview = createSerialQueue();
let nextRequestId = 1;

/** The preview of the shown pair: its state, whether it is being drawn, and a retry. */
export function useCompositePreview(
  shown: BeforeAfterPair | null,
  layout: Layout,
  vertical: boolean,
  projectId: string | null,
) {
  const [composite, setComposite] = useBeforeAfterField<CompositePreview | null>("composite", null);
  const [retry, setRetry] = useState(0);
  const wantedKey = shown?.before && shown.after ? compositeKey(shown, layout, vertical) : null;
  const currentKey = useRef<string | null>(wantedKey);
  const currentProject = useRef(projectId);
  currentKey.current = wantedKey;
  currentProject.current = projectId;

  useEffect(() => {
    if (wantedKey === null || !shown?.before || !shown.after) {
      setComposite(null);
      return;
    }
    const requestId = nextRequestId++;
    const queuedProject = currentProject.current;
    setComposite({ key: wantedKey, requestId, data: null, loading: true, error: null });
    const args = { before: shown.before, after: shown.after, layout, vertical };
    const settle = (change: Partial<CompositePreview>) =>
      setComposite((current) =>
        current?.requestId === requestId ? { ...current, ...change, loading: false } : current,
      );
    enqueuePreview(
      () => currentKey.current === wantedKey && currentProject.current === queuedProject,
      () => callCommand("preview_before_after", args),
    ).then(
      (data) => settle(data === undefined ? {} : { data }),
      (failure: unknown) => settle({ error: errorText(failure) }),
    );
    // The shown pair is described by the key, its paths included.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wantedKey, retry]);

  const shownComposite = composite !== null && composite.key === wantedKey ? composite : null;
  const previewing = composite !== null && composite.key === wantedKey && composite.loading;
  return { shownComposite, previewing, retryPreview: () => setRetry((count) => count + 1) };
}
