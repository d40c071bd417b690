// The close guard on screen: a full-window notice while a studio restore or a close runs, else the
// banner of a close that was suspended or of a draft that did not save. Mounted once at the root,
// outside the element made inert, so it stays usable while the rest is blocked.

import { useState } from "react";
import { CLOSING_TEXT, RESTORING_TEXT, RETRY_SAVE_LABEL, useCloseGuard } from "./closeGuard";

function FullWindowNotice({ text }: { text: string }) {
  return (
    <div className="fixed inset-0 z-[70] grid place-items-center bg-black/70 p-6">
      <div className="glass-raised flex max-w-md flex-col gap-3 rounded-lg p-5">
        <p role="status" className="text-sm text-ink">
          {text}
        </p>
        <div className="h-1 overflow-hidden rounded-full bg-line" aria-hidden="true">
          <div className="h-full w-1/4 animate-indet rounded-full bg-accent" />
        </div>
      </div>
    </div>
  );
}

export function CloseGuard() {
  const { banner, closing, restoring, retrySave } = useCloseGuard();
  const [retrying, setRetrying] = useState(false);

  if (restoring) return <FullWindowNotice text={RESTORING_TEXT} />;
  if (closing) return <FullWindowNotice text={CLOSING_TEXT} />;
  if (banner === "") return null;

  const retry = () => {
    setRetrying(true);
    void retrySave().finally(() => setRetrying(false));
  };
  return (
    <div
      role="alert"
      className="glass-raised fixed bottom-4 left-4 z-[60] flex w-[420px] max-w-[calc(100vw-2rem)] flex-col gap-3 rounded-md border-danger/40 p-4"
    >
      <p className="text-sm break-words text-ink">{banner}</p>
      <button
        type="button"
        disabled={retrying}
        onClick={retry}
        className="self-start rounded-md border border-danger/50 px-4 py-2 text-sm text-danger transition-colors hover:bg-danger/10 disabled:opacity-30 focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-accent"
      >
        {RETRY_SAVE_LABEL}
      </button>
    </div>
  );
}
