import { ProgressBar } from "../../components/ProgressBar";
import type { ProgressPayload } from "../../services/bridge";
import { Truncated } from "../../shell/ui";

/** The file being sorted and how far the sort got. */
export function SortProgressPanel({ progress }: { progress: ProgressPayload }) {
  return (
    <div role="status" aria-label="Progression du tri" className="glass flex flex-col gap-2 rounded-lg p-4">
      <div className="flex items-center justify-between gap-3 text-sm">
        <Truncated className="text-ink" text={`Tri… ${progress.currentName}`} />
        <span className="shrink-0 font-mono text-xs text-soft">
          {progress.done}/{progress.total}
        </span>
      </div>
      <ProgressBar label="Progression du tri" done={progress.done} total={progress.total} />
    </div>
  );
}
