import type { ReactNode } from "react";
import type { IconName } from "../../routes";
import { Icon } from "../icons";

export type StatTone = "neutral" | "accent" | "safe" | "warn" | "premium";

// The icon square: neutral is a faint white with soft text, the others their colour at 12 %.
const ICON_TINTS: Record<StatTone, string> = {
  neutral: "bg-white/4 text-soft",
  accent: "bg-accent/12 text-accent",
  safe: "bg-safe/12 text-safe",
  warn: "bg-warn/12 text-warn",
  premium: "bg-champagne/12 text-champagne",
};

interface StatTileProps {
  label: string;
  value: ReactNode;
  unit?: string;
  hint?: string;
  icon?: IconName;
  tone?: StatTone;
  /** Makes the tile a button. */
  onClick?: () => void;
}

/** One figure: label, icon, value and a hint; a button when it leads somewhere. */
export function StatTile({ label, value, unit, hint, icon, tone = "neutral", onClick }: StatTileProps) {
  const body = (
    <>
      {/* Two lines are kept for the label, wrapped or not, so that the figures of a row of tiles
          stand at one height; a longer label is cut and whole in its tooltip. */}
      <span className="flex min-h-10 items-start justify-between gap-2">
        <span className="line-clamp-2 text-sm text-muted" title={label}>
          {label}
        </span>
        {icon && (
          <span className={`grid size-6 shrink-0 place-items-center rounded-md ${ICON_TINTS[tone]}`}>
            <Icon name={icon} size={14} />
          </span>
        )}
      </span>
      <span className="mt-1 flex items-baseline gap-1">
        <span className="text-2xl font-bold text-ink tabular-nums">{value}</span>
        {unit && <span className="text-[11px] text-muted">{unit}</span>}
      </span>
      {hint && <span className="block text-[11px] text-muted">{hint}</span>}
    </>
  );
  const frame = "glass flex flex-col rounded-lg px-4 py-3 text-left";
  if (!onClick) return <div className={frame}>{body}</div>;
  return (
    <button
      type="button"
      onClick={onClick}
      className={`${frame} transition hover:-translate-y-0.5 hover:border-white/15 outline-none focus-visible:ring-2 focus-visible:ring-accent`}
    >
      {body}
    </button>
  );
}
