import type { ReactNode } from "react";

/** A frosted panel with an optional title above its content. */
export function Card({
  title,
  className = "",
  children,
}: {
  title?: ReactNode;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <section className={`glass rounded-lg p-5 ${className}`}>
      {title !== undefined && <h2 className="mb-3 text-sm font-semibold text-ink">{title}</h2>}
      {children}
    </section>
  );
}
