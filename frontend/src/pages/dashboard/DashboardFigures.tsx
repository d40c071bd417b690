import { StatTile } from "../../shell/ui";
import {
  checksToPlan,
  coreStateText,
  figureText,
  type CoreState,
  type DashboardSummary,
  type LoadState,
} from "./dashboardModel";

interface DashboardFiguresProps {
  load: LoadState;
  summary: DashboardSummary | null;
  core: CoreState;
  onProjects: () => void;
  onCards: () => void;
  onChecks: () => void;
  onExports: () => void;
}

/** The five figures of the studio; the first four lead to where they can be acted on. */
export function DashboardFigures({
  load,
  summary,
  core,
  onProjects,
  onCards,
  onChecks,
  onExports,
}: DashboardFiguresProps) {
  const figure = (value: number | undefined) => figureText(load, value);
  return (
    <div className="grid grid-cols-2 gap-3 md:grid-cols-3 xl:grid-cols-5">
      <StatTile
        label="Projets actifs"
        value={figure(summary?.activeProjects)}
        hint="Parcourir les projets"
        tone="accent"
        icon="folder"
        onClick={onProjects}
      />
      <StatTile
        label="Cartes à surveiller"
        value={figure(summary?.cardsToWatch)}
        hint="Registre des cartes"
        tone="warn"
        icon="hard-drive"
        onClick={onCards}
      />
      <StatTile
        label="Contrôles à prévoir"
        value={figure(summary ? checksToPlan(summary.deliveries) : undefined)}
        hint="Examiner les livraisons"
        tone="neutral"
        icon="send"
        onClick={onChecks}
      />
      <StatTile
        label="Exports en attente"
        value={figure(summary?.pendingExports)}
        hint="En attente ou en cours"
        tone="neutral"
        icon="film"
        onClick={onExports}
      />
      <StatTile label="Moteur" value={coreStateText(core)} tone={core === "ready" ? "safe" : "warn"} icon="cpu" />
    </div>
  );
}
