import { Button } from "../../shell/ui";
import { MIN_SCORE_LIMIT, MIN_SCORE_STEP, SORT_CHOICES, type PortfolioSortKey } from "./portfolioModel";
import { SelectionActions } from "../../components/SelectionActions";
import { InlineField, InlineSelect } from "../../components/FormFields";

interface PortfolioToolbarProps {
  minScore: number;
  sortKey: PortfolioSortKey;
  selectedCount: number;
  onMinScore: (value: number) => void;
  onSortKey: (key: PortfolioSortKey) => void;
  onTop: (count: number) => void;
  onExportToProject: (folder: string) => void;
  onChooseAndExport: () => void;
}

/** Filter, sort, quick selections and exports of the scored pictures. */
export function PortfolioToolbar(props: PortfolioToolbarProps) {
  const { minScore, sortKey, selectedCount, onMinScore, onSortKey, onTop, onExportToProject, onChooseAndExport } =
    props;
  return (
    <div className="glass flex flex-wrap items-center gap-x-5 gap-y-3 rounded-lg px-4 py-3 text-sm">
      {/* Named by its caption alone: a label wrapped around it would add its value. */}
      <InlineField label="Score min">
        {(id) => (
          <>
            <input
              id={id}
              type="range"
              min={0}
              max={MIN_SCORE_LIMIT}
              step={MIN_SCORE_STEP}
              value={minScore}
              onChange={(event) => onMinScore(Number(event.target.value))}
              className="w-32 accent-(--color-accent)"
            />
            <span className="w-6 font-mono text-xs text-ink tabular-nums">{minScore}</span>
          </>
        )}
      </InlineField>
      <InlineSelect label="Tri" value={sortKey} onChange={onSortKey} choices={SORT_CHOICES} />
      <div className="flex items-center gap-2">
        <Button variant="ghost" onClick={() => onTop(10)}>
          Top 10
        </Button>
        <Button variant="ghost" onClick={() => onTop(30)}>
          Top 30
        </Button>
      </div>
      <div className="ml-auto">
        <SelectionActions
          count={selectedCount}
          exportLabel="Exporter la sélection…"
          onExportToProject={onExportToProject}
          onChooseAndExport={onChooseAndExport}
        />
      </div>
    </div>
  );
}
