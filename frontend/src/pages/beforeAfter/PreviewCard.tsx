import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { Button, Card } from "../../shell/ui";
import { LAYOUTS, type Layout } from "./beforeAfterModel";
import { Comparison } from "./Comparison";

interface PreviewCardProps {
  shown: { stem: string; before: string; after: string };
  slider: number;
  onSlider: (position: number) => void;
  layout: Layout;
  onLayout: (layout: Layout) => void;
  vertical: boolean;
  onVertical: (vertical: boolean) => void;
  /** An export runs. */
  busy: boolean;
  /** An export, a pairing or a preview runs. */
  locked: boolean;
  matchedCount: number;
  onExportTo: (folder: string) => void;
  onChooseExport: () => void;
  composite: { loading: boolean; error: string | null; data: string | null } | null;
  onRetry: () => void;
}

/** The pair on screen: the slider comparison, the composite's layout, its preview, and the export. */
export function PreviewCard(props: PreviewCardProps) {
  const {
    shown,
    slider,
    onSlider,
    layout,
    onLayout,
    vertical,
    onVertical,
    busy,
    locked,
    matchedCount,
    onExportTo,
    onChooseExport,
    composite,
    onRetry,
  } = props;
  return (
    <Card title={`Aperçu — ${shown.stem}`}>
      <div className="flex flex-col gap-4">
        <Comparison before={shown.before} after={shown.after} slider={slider} />
        <input
          type="range"
          min={0}
          max={100}
          value={slider}
          aria-label="Position de la séparation avant/après"
          onChange={(event) => onSlider(Number(event.target.value))}
        />
        <div className="flex flex-wrap items-center gap-3 text-sm">
          <select
            aria-label="Format du comparatif"
            value={layout}
            disabled={busy}
            onChange={(event) => onLayout(event.target.value as Layout)}
            className="rounded-md border border-line bg-transparent px-2 py-1"
          >
            {LAYOUTS.map((option) => (
              <option key={option.layout} value={option.layout}>
                {option.label}
              </option>
            ))}
          </select>
          <label className="flex items-center gap-2">
            <input
              type="checkbox"
              checked={vertical}
              disabled={busy}
              onChange={(event) => onVertical(event.target.checked)}
            />
            Séparation haut/bas
          </label>
          <span className="flex-1" />
          <ProjectFolderButton role="selectionPortfolio" label="Vers le projet" disabled={locked} onPick={onExportTo} />
          <Button icon="folder" disabled={matchedCount === 0 || locked} onClick={onChooseExport}>
            {busy ? "Export…" : `Exporter ${matchedCount} comparatif(s)`}
          </Button>
        </div>
        {composite?.loading && <p className="text-sm text-soft">Préparation de l’aperçu…</p>}
        {composite?.error && (
          <div className="flex flex-wrap items-center gap-3 text-sm">
            <p className="text-danger">Aperçu indisponible : {composite.error}</p>
            <Button variant="secondary" disabled={locked} onClick={onRetry}>
              Réessayer l’aperçu
            </Button>
          </div>
        )}
        {composite?.data && (
          <div className="flex flex-col gap-2">
            <p className="text-sm text-soft">Prévisualisation du comparatif :</p>
            <img
              src={composite.data}
              alt={`Comparatif ${shown.stem}`}
              className="max-h-[480px] self-start rounded-md border border-line"
            />
          </div>
        )}
      </div>
    </Card>
  );
}
