import { ToolCard } from "../../shell/ui";
import { QUICK_ACTIONS } from "./dashboardModel";

/** The six most used tools, one click away. */
export function QuickActions({ onOpen }: { onOpen: (route: string) => void }) {
  return (
    <section aria-labelledby="quick-actions-title" className="flex flex-col gap-3">
      <h2 id="quick-actions-title" className="text-lg font-semibold text-ink">
        Actions rapides
      </h2>
      <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
        {QUICK_ACTIONS.map((action) => (
          <ToolCard
            key={action.route}
            title={action.label}
            description={action.description}
            icon={action.icon}
            tone={action.tone}
            onClick={() => onOpen(action.route)}
          />
        ))}
      </div>
    </section>
  );
}
