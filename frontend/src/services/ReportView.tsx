// Viewer of a stored JSON report with French labels, and the paginated list it unfolds into.
// Every value reaches the page as text.

import { useRef, useState, type ReactNode } from "react";
import { bringIntoView } from "../shell/scrolling";
import { pageRange, reportFieldLabel, reportScalarText } from "./ui";
import { TextWithPaths } from "../components/FolderPath";

const REPORT_FIELDS_SHOWN = 50;
const NESTED_PAGE_SIZE = 10;

const secondaryButton =
  "rounded-md border border-line-2 surface-faint px-3 py-1 text-xs text-ink transition-colors hover:border-accent/60 hover:bg-accent/10 hover:text-accent disabled:opacity-30 disabled:pointer-events-none focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-accent";

function parseReport(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A stored report: its first 50 fields with their labels, and the whole JSON on demand. */
export function ReportView({ json }: { json: string }) {
  const [showJson, setShowJson] = useState(false);
  const parsed = parseReport(json);
  const fullText = parsed.ok ? JSON.stringify(parsed.value, null, 2) : json;

  return (
    <div className="flex flex-col gap-3 text-sm">
      {!parsed.ok && (
        <p role="alert" className="rounded-md border tone-warn px-3 py-2">
          Le document enregistré n'est pas un JSON valide. Son contenu original reste consultable ci-dessous.
        </p>
      )}
      {parsed.ok && isPlainObject(parsed.value) && (
        <dl className="grid grid-cols-[minmax(8rem,max-content)_1fr] gap-x-4 gap-y-1.5">
          {Object.entries(parsed.value)
            .slice(0, REPORT_FIELDS_SHOWN)
            .map(([key, value]) => (
              <div key={key} className="contents">
                <dt className="text-muted">{reportFieldLabel(key)}</dt>
                <dd className="min-w-0 break-words text-ink">
                  <ReportValue value={value} />
                </dd>
              </div>
            ))}
        </dl>
      )}
      {parsed.ok && !isPlainObject(parsed.value) && <ReportValue value={parsed.value} />}
      <div>
        <button
          type="button"
          className={secondaryButton}
          aria-expanded={showJson}
          onClick={() => setShowJson((shown) => !shown)}
        >
          {showJson ? "Masquer le JSON complet" : "Afficher le JSON complet enregistré"}
        </button>
      </div>
      {showJson && (
        <pre
          tabIndex={0}
          aria-label="JSON complet du rapport"
          className="max-h-80 overflow-auto rounded-md border border-line bg-charbon p-3 font-mono text-xs whitespace-pre-wrap break-words text-soft select-text"
        >
          <TextWithPaths text={fullText} />
        </pre>
      )}
    </div>
  );
}

/** One value of a report: a text, or a foldable list of its elements. */
export function ReportValue({ value }: { value: unknown }) {
  const [unfolded, setUnfolded] = useState(false);
  if (value === null || typeof value === "string" || typeof value === "number" || typeof value === "boolean") {
    return <span className={typeof value === "number" ? "font-mono" : undefined}>{reportScalarText(value)}</span>;
  }
  if (typeof value !== "object") return <span>{String(value)}</span>;

  const entries: Array<[string, unknown]> = Array.isArray(value)
    ? value.map((element, index) => [String(index + 1), element])
    : Object.entries(value).map(([key, element]) => [reportFieldLabel(key), element]);
  return (
    <div className="flex flex-col gap-1.5">
      <button
        type="button"
        className="self-start text-xs text-accent hover:underline"
        aria-expanded={unfolded}
        onClick={() => setUnfolded((shown) => !shown)}
      >
        {unfolded ? "Replier" : "Déplier"} · {entries.length} élément(s)
      </button>
      {unfolded && (
        <div className="border-l border-line pl-3">
          <PaginatedItems
            items={entries}
            label="Champs du rapport"
            pageSize={NESTED_PAGE_SIZE}
            renderItem={([label, element]) => (
              <div className="flex flex-wrap gap-x-2 py-0.5">
                <span className="text-muted">{label} :</span>
                <ReportValue value={element} />
              </div>
            )}
          />
        </div>
      )}
    </div>
  );
}

export interface PaginatedItemsProps<T> {
  items: readonly T[];
  /** Draws one item; `index` is its position in the whole list. */
  renderItem: (item: T, index: number) => ReactNode;
  label?: string;
  pageSize?: number;
  /** Names an item across re-sorting, so that its drawn state (a loaded preview) follows it. */
  itemKey?: (item: T) => string;
  /** A second navigation bar under the items, for pages taller than the window. */
  navigationBelow?: boolean;
}

interface PageNavigationProps {
  name: string;
  label: string;
  range: ReturnType<typeof pageRange>;
  total: number;
  goTo: (page: number) => void;
}

function PageNavigation({ name, label, range, total, goTo }: PageNavigationProps) {
  return (
    <nav aria-label={name} className="flex items-center gap-3 text-xs">
      <button
        type="button"
        className={secondaryButton}
        disabled={range.current === 0}
        onClick={() => goTo(range.current - 1)}
      >
        Précédent
      </button>
      <span className="font-mono text-muted">
        {label} · {range.first}–{range.last} / {total}
      </span>
      <button
        type="button"
        className={secondaryButton}
        disabled={range.current >= range.pages - 1}
        onClick={() => goTo(range.current + 1)}
      >
        Suivant
      </button>
    </nav>
  );
}

/** A long list shown one page at a time, with a navigation bar when there is more than one page. */
export function PaginatedItems<T>({
  items,
  renderItem,
  label = "Éléments",
  pageSize = 60,
  itemKey,
  navigationBelow = false,
}: PaginatedItemsProps<T>) {
  const [page, setPage] = useState(0);
  const list = useRef<HTMLDivElement>(null);
  const range = pageRange(items.length, pageSize, page);
  const start = range.current * pageSize;
  const paged = range.pages > 1;
  // Turned from the bar below, the new page is read from its top.
  const goToFromBelow = (next: number) => {
    setPage(next);
    bringIntoView(list.current, "start");
  };

  return (
    // Clear of the sticky header when brought into view.
    <div ref={list} className="flex scroll-mt-20 flex-col gap-2">
      {paged && (
        <PageNavigation name={`Pagination ${label}`} label={label} range={range} total={items.length} goTo={setPage} />
      )}
      {items.slice(start, start + pageSize).map((item, offset) => (
        <div key={itemKey ? itemKey(item) : start + offset}>{renderItem(item, start + offset)}</div>
      ))}
      {paged && navigationBelow && (
        <PageNavigation
          name={`Pagination ${label}, bas de liste`}
          label={label}
          range={range}
          total={items.length}
          goTo={goToFromBelow}
        />
      )}
    </div>
  );
}
