import { FolderPath } from "../../components/FolderPath";
import { Button, Card } from "../../shell/ui";
import { categoryTiles, hasRenamedFiles, type SortPlan } from "./sortModel";

/** The simulated plan: how many files go to each category, and the two ways to carry it out. */
export function PlanCard({
  plan,
  busy,
  onCopy,
  onMove,
}: {
  plan: SortPlan;
  busy: boolean;
  onCopy: () => void;
  onMove: () => void;
}) {
  return (
    <Card title={`Simulation — ${plan.total} fichier(s)`}>
      <div className="flex flex-col gap-4">
        <p className="text-sm text-soft">
          Destination du plan : <FolderPath path={plan.destRoot} className="font-mono text-ink" />
        </p>
        <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
          {categoryTiles(plan).map((tile) => (
            <div key={tile.key} className="glass flex flex-col items-center rounded-lg p-3">
              <span className="text-2xl font-bold text-ink tabular-nums">{tile.count}</span>
              <span className="text-xs text-soft">{tile.label}</span>
            </div>
          ))}
        </div>
        {hasRenamedFiles(plan) && (
          <p className="tone-warn rounded-md border px-3 py-2 text-sm">
            Certains fichiers de même nom seront renommés (suffixe _1, _2…) pour éviter tout écrasement.
          </p>
        )}
        <p className="text-sm text-soft">Choisissez comment ranger les fichiers dans le dossier trié.</p>
        <div className="flex flex-wrap gap-3">
          <Button variant="secondary" icon="copy" disabled={busy} onClick={onCopy}>
            Copier (source conservée)
          </Button>
          <Button variant="danger" icon="arrow-down-up" disabled={busy} onClick={onMove}>
            Déplacer…
          </Button>
        </div>
      </div>
    </Card>
  );
}
