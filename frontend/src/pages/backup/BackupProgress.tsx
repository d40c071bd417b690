import { useEffect, useRef } from "react";
import { ProgressBar } from "../../components/ProgressBar";
import type { ProgressPayload } from "../../services/bridge";
import { bringIntoView } from "../../shell/scrolling";
import { Truncated } from "../../shell/ui";

/**
 * The file being copied and how far the backup has gone. It appears under the launch button, often
 * below the fold: it is brought into view at once when it appears, so that the user sees the copy
 * start (a glide was cut short by the first progress updates, leaving the panel under the fold).
 */
export function BackupProgress({ progress }: { progress: ProgressPayload }) {
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => bringIntoView(panel.current, "nearest", true), []);

  return (
    <div
      ref={panel}
      role="status"
      aria-label="Progression de la sauvegarde"
      className="glass flex scroll-mb-6 flex-col gap-2 rounded-lg p-4"
    >
      <div className="flex items-center justify-between gap-3 text-sm">
        <Truncated className="text-ink" text={`Sauvegarde… ${progress.currentName}`} />
        <span className="shrink-0 font-mono text-xs text-soft">
          {progress.done}/{progress.total}
        </span>
      </div>
      <ProgressBar label="Progression de la copie" done={progress.done} total={progress.total} />
    </div>
  );
}
