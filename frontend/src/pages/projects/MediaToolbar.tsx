import type { ReactNode } from "react";
import { MEDIA_KINDS } from "./projectModel";

function FilterButton({ active, onClick, children }: { active: boolean; onClick: () => void; children: string }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={`rounded-md px-3 py-1 text-xs ${active ? "bg-accent/15 text-accent" : "text-muted hover:text-ink"}`}
    >
      {children}
    </button>
  );
}

interface MediaToolbarProps {
  /** Every file of the project, whatever the filter. */
  total: number;
  counts: ReadonlyMap<string, number>;
  filter: string;
  view: "grid" | "list";
  onFilter: (filter: string) => void;
  onView: (view: "grid" | "list") => void;
  importButton: ReactNode;
}

/** The filters by kind (only the kinds the project has), the grid or list choice and the import. */
export function MediaToolbar({ total, counts, filter, view, onFilter, onView, importButton }: MediaToolbarProps) {
  return (
    <div className="flex flex-wrap items-center justify-between gap-3">
      <div className="flex flex-wrap gap-1.5" role="group" aria-label="Filtrer par type">
        <FilterButton active={filter === "ALL"} onClick={() => onFilter("ALL")}>
          {`Tous (${total})`}
        </FilterButton>
        {MEDIA_KINDS.filter((kind) => (counts.get(kind.kind) ?? 0) > 0).map((kind) => (
          <FilterButton key={kind.kind} active={filter === kind.kind} onClick={() => onFilter(kind.kind)}>
            {`${kind.label} (${counts.get(kind.kind)})`}
          </FilterButton>
        ))}
      </div>
      <div className="flex items-center gap-2">
        <div className="flex rounded-md border border-line-2" role="group" aria-label="Affichage">
          <FilterButton active={view === "grid"} onClick={() => onView("grid")}>
            Grille
          </FilterButton>
          <FilterButton active={view === "list"} onClick={() => onView("list")}>
            Liste
          </FilterButton>
        </div>
        {importButton}
      </div>
    </div>
  );
}
