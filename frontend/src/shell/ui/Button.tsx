import type { ButtonHTMLAttributes } from "react";
import type { IconName } from "../../routes";
import { Icon } from "../icons";

export type ButtonVariant = "primary" | "secondary" | "danger" | "ghost";

const VARIANTS: Record<ButtonVariant, string> = {
  primary: "bg-accent font-semibold text-on-accent shadow-sm hover:shadow-[0_8px_24px_#38bdf847] hover:brightness-110",
  secondary: "border border-line-2 surface-faint text-ink hover:border-accent/60 hover:bg-accent/10 hover:text-accent",
  danger: "border border-danger/50 text-danger hover:bg-danger/10",
  ghost: "text-muted hover-surface hover:text-ink",
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  icon?: IconName;
}

/** The interface's button; a plain "button" unless told otherwise, so it never submits by surprise. */
export function Button({ variant = "primary", icon, type = "button", className = "", children, ...rest }: ButtonProps) {
  return (
    <button
      type={type}
      className={`inline-flex items-center justify-center gap-2 rounded-md px-4 py-2 text-sm transition duration-200 outline-none focus-visible:ring-2 focus-visible:ring-accent focus-visible:ring-offset-1 focus-visible:ring-offset-graphite active:scale-[0.98] disabled:pointer-events-none disabled:opacity-30 ${VARIANTS[variant]} ${className}`}
      {...rest}
    >
      {icon && <Icon name={icon} />}
      {children}
    </button>
  );
}
