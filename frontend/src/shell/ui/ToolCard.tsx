import type { ReactNode } from "react";
import type { IconName } from "../../routes";
import { Icon } from "../icons";

export type ToolTone = "accent" | "ia" | "safe" | "premium";

// A diagonal wash of the tone's colour, from 25 % to 5 %, under the icon drawn in that colour.
const ICON_TINTS: Record<ToolTone, string> = {
  accent: "from-accent/25 to-accent/5 text-accent",
  ia: "from-ia/25 to-ia/5 text-ia",
  safe: "from-safe/25 to-safe/5 text-safe",
  premium: "from-champagne/25 to-champagne/5 text-champagne",
};

interface ToolCardProps {
  title: string;
  description: string;
  icon?: IconName;
  tone?: ToolTone;
  badge?: ReactNode;
  onClick: () => void;
}

/** A tile that opens a tool. */
export function ToolCard({ title, description, icon, tone = "accent", badge, onClick }: ToolCardProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="group glass flex flex-col gap-3 rounded-lg p-4 text-left transition duration-200 hover:-translate-y-0.5 hover:border-white/15 hover:shadow-xl outline-none focus-visible:ring-2 focus-visible:ring-accent"
    >
      <span className="flex items-start justify-between gap-2">
        <span className={`grid size-10 place-items-center rounded-md bg-linear-to-br ${ICON_TINTS[tone]}`}>
          {icon ? <Icon name={icon} size={20} /> : <span aria-hidden="true">◆</span>}
        </span>
        {badge}
      </span>
      <span className="text-sm font-semibold text-ink group-hover:text-(--tool-title-hover)">{title}</span>
      <span className="text-sm leading-relaxed text-muted">{description}</span>
    </button>
  );
}
