import type { ProgressPayload } from "../services/bridge";
import { Truncated } from "../shell/ui";

/** How far a task has gone, 0 to 100; nothing while the total is not known yet. */
export function progressPercent(progress: ProgressPayload): number {
  if (progress.total <= 0) return 0;
  return Math.min(100, Math.max(0, (progress.done / progress.total) * 100));
}

interface ProgressBarProps {
  /** The bar's accessible name. */
  label: string;
  done: number;
  total: number;
}

/**
 * The one progress bar of the interface. Its value is a percentage, so that it stays a valid range
 * (0 of 100) before the total is known, when a count of 0 out of 0 would not be.
 */
export function ProgressBar({ label, done, total }: ProgressBarProps) {
  const percent = progressPercent({ done, total, currentName: "" });
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(percent)}
      className="h-1.5 overflow-hidden rounded-full bg-line"
    >
      <div className="h-full rounded-full bg-accent transition-[width]" style={{ width: `${percent}%` }} />
    </div>
  );
}

/** The file being worked on (after `prefix`), how many of how many, and the bar. */
export function NamedProgress({
  progress,
  label,
  prefix = "",
}: {
  progress: ProgressPayload;
  label: string;
  prefix?: string;
}) {
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-center justify-between gap-3 text-xs">
        <Truncated className="text-soft" text={`${prefix}${progress.currentName}`} />
        <span className="shrink-0 font-mono text-muted">
          {progress.done}/{progress.total}
        </span>
      </div>
      <ProgressBar label={label} done={progress.done} total={progress.total} />
    </div>
  );
}
