import type { ReactNode } from "react";

/** What a list shows when it has nothing: a dashed box with a title, a hint and maybe an action. */
export function EmptyState({
  title,
  description,
  action,
}: {
  title: string;
  description?: string;
  action?: ReactNode;
}) {
  return (
    <div className="flex flex-col items-center gap-2 rounded-lg border border-dashed border-line px-6 py-12 text-center">
      <p className="text-sm font-semibold text-soft">{title}</p>
      {description && <p className="max-w-sm text-sm text-muted">{description}</p>}
      {action !== undefined && <div className="mt-2">{action}</div>}
    </div>
  );
}
