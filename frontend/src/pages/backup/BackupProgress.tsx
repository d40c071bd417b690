import type { ProgressPayload } from "../../services/bridge";
import { progressPercent } from "./backupModel";

/** The file being copied and how far the backup has gone. */
export function BackupProgress({ progress }: { progress: ProgressPayload }) {
  const percent = progressPercent(progress);
  return (
    <div role="status" aria-label="Progression de la sauvegarde" className="glass flex flex-col gap-2 rounded-lg p-4">
      <div className="flex items-center justify-between gap-3 text-sm">
        <span className="min-w-0 truncate text-ink">Sauvegarde… {progress.currentName}</span>
        <span className="shrink-0 font-mono text-xs text-soft">
          {progress.done}/{progress.total}
        </span>
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-line">
        <div className="h-full rounded-full bg-accent transition-[width]" style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}
