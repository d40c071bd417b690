import { useEffect, useRef, useState, type ReactNode } from "react";
import { bringIntoView } from "../../shell/scrolling";
import { Button, EmptyState } from "../../shell/ui";
import { PAGE_SIZE, pageText } from "./projectModel";
import { useLoad, type usePagedList } from "./useLoad";

function LinkButton({ onClick, children }: { onClick: () => void; children: string }) {
  return (
    <button type="button" className="text-accent underline" onClick={onClick}>
      {children}
    </button>
  );
}

function Pager({
  offset,
  nextOffset,
  onOffset,
}: {
  offset: number;
  nextOffset: number | null | undefined;
  onOffset: (o: number) => void;
}) {
  return (
    <div className="flex items-center justify-between gap-3 text-sm text-muted">
      <Button variant="ghost" disabled={offset === 0} onClick={() => onOffset(Math.max(0, offset - PAGE_SIZE))}>
        Page précédente
      </Button>
      <span>{pageText(offset)}</span>
      <Button
        variant="ghost"
        disabled={nextOffset === null || nextOffset === undefined}
        onClick={() => nextOffset !== null && nextOffset !== undefined && onOffset(nextOffset)}
      >
        Page suivante
      </Button>
    </div>
  );
}

interface LoadedDetailProps<T> {
  /** The region's accessible name. */
  label: string;
  /** Reads the detail again whenever one of `keys` changes, and on each retry. */
  load: () => Promise<T>;
  keys: readonly unknown[];
  /** The heading, from the detail once it is there. */
  title: (value: T | null) => string;
  closeLabel: string;
  loadingText: string;
  retryLabel: string;
  onClose: () => void;
  children: (value: T) => ReactNode;
}

/**
 * A detail read from the core: its heading and close button, then the wait, the failure with a
 * retry, or the detail. The region comes into view and takes the focus once it has left the
 * loading state.
 */
export function LoadedDetail<T>({
  label,
  load,
  keys,
  title,
  closeLabel,
  loadingText,
  retryLabel,
  onClose,
  children,
}: LoadedDetailProps<T>) {
  const [retries, setRetries] = useState(0);
  const loaded = useLoad<T>(load, [...keys, retries]);
  const region = useRef<HTMLElement>(null);
  useEffect(() => {
    if (loaded.state === "loading") return;
    bringIntoView(region.current, "start");
    region.current?.focus({ preventScroll: true });
  }, [loaded.state]);
  return (
    <section
      ref={region}
      tabIndex={-1}
      aria-label={label}
      className="glass flex flex-col gap-3 rounded-lg p-4 outline-none"
    >
      <div className="flex items-center justify-between gap-3">
        <h3 className="text-sm font-semibold text-ink">{title(loaded.state === "ready" ? loaded.value : null)}</h3>
        <Button variant="ghost" onClick={onClose}>
          {closeLabel}
        </Button>
      </div>
      {loaded.state === "loading" && <p className="animate-pulse text-sm text-muted">{loadingText}</p>}
      {loaded.state === "error" && (
        <p className="text-sm text-danger">
          {loaded.text} <LinkButton onClick={() => setRetries((n) => n + 1)}>{retryLabel}</LinkButton>
        </p>
      )}
      {loaded.state === "ready" && children(loaded.value)}
    </section>
  );
}

interface PagedListProps<T> {
  paged: ReturnType<typeof usePagedList<T>>;
  loadingText: string;
  /** Said when the project has none yet. */
  emptyTitle: string;
  emptyDescription: string;
  /** The items of the page shown. */
  children: (items: T[]) => ReactNode;
}

/** One page of a project's list: the wait, the failure with a retry, or the items and the pager. */
export function PagedList<T>({ paged, loadingText, emptyTitle, emptyDescription, children }: PagedListProps<T>) {
  const { loaded } = paged;
  return (
    <>
      {loaded.state === "loading" && <p className="animate-pulse text-sm text-muted">{loadingText}</p>}
      {loaded.state === "error" && (
        <p className="text-sm text-danger">
          {loaded.text} <LinkButton onClick={paged.retry}>Réessayer</LinkButton>
        </p>
      )}
      {loaded.state === "ready" && (
        <>
          {loaded.value.items.length === 0 ? (
            <EmptyState title={emptyTitle} description={emptyDescription} />
          ) : (
            children(loaded.value.items)
          )}
          <Pager offset={paged.offset} nextOffset={loaded.value.nextOffset} onOffset={paged.setOffset} />
        </>
      )}
    </>
  );
}
