import type { ReactNode } from "react";

export type BadgeTone = "neutral" | "success" | "warning" | "danger" | "accent" | "premium";

const TONES: Record<BadgeTone, string> = {
  neutral: "tone-neutral",
  success: "tone-safe",
  warning: "tone-warn",
  danger: "tone-danger",
  accent: "tone-accent",
  premium: "tone-premium",
};

/** A small framed word in one of the tones. */
export function Badge({ tone = "neutral", children }: { tone?: BadgeTone; children?: ReactNode }) {
  return (
    <span
      className={`inline-flex items-center rounded-full border px-2 py-0.5 text-[11px] leading-4 font-medium ${TONES[tone]}`}
    >
      {children}
    </span>
  );
}
