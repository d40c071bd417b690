export type PillTone = "neutral" | "safe" | "warn" | "danger" | "accent" | "ia" | "premium";

const STATUS_WORDS: Readonly<Record<string, { label: string; tone: PillTone }>> = {
  not_started: { label: "À démarrer", tone: "neutral" },
  pending: { label: "En attente", tone: "neutral" },
  in_progress: { label: "En cours", tone: "accent" },
  done: { label: "Terminé", tone: "safe" },
  to_verify: { label: "À vérifier", tone: "warn" },
  error: { label: "Erreur", tone: "danger" },
  partial: { label: "Partiel", tone: "warn" },
  conform: { label: "Conforme", tone: "safe" },
  non_conform: { label: "Non conforme", tone: "danger" },
  recommended: { label: "Recommandé", tone: "ia" },
  not_recommended: { label: "Non retenu", tone: "neutral" },
};

// Written out whole so that the style sheet generator sees every class.
const TONE_CLASSES: Record<PillTone, string> = {
  neutral: "tone-neutral",
  safe: "tone-safe",
  warn: "tone-warn",
  danger: "tone-danger",
  accent: "tone-accent",
  ia: "tone-ia",
  premium: "tone-premium",
};

interface StatusPillProps {
  /** A status word of the table; an unknown word shows as itself, neutral. */
  status?: string;
  label?: string;
  tone?: PillTone;
  size?: "md" | "sm";
  dot?: boolean;
}

/** A rounded status mark with a coloured dot. */
export function StatusPill({ status, label, tone, size = "md", dot = true }: StatusPillProps) {
  const known = status !== undefined && Object.hasOwn(STATUS_WORDS, status) ? STATUS_WORDS[status] : undefined;
  const text = label ?? known?.label ?? status ?? "";
  const pillTone = tone ?? known?.tone ?? "neutral";
  const sizing = size === "sm" ? "px-1.5 py-0.5 text-[10px] leading-3" : "px-2 py-0.5 text-xs";
  return (
    <span
      className={`inline-flex items-center gap-1.5 rounded-full border font-medium ${sizing} ${TONE_CLASSES[pillTone]}`}
    >
      {dot && <span aria-hidden="true" className="size-1.5 shrink-0 rounded-full tone-dot" />}
      {text}
    </span>
  );
}
