import { useEffect, useRef, useState, type ReactNode } from "react";
import { useSearchParams } from "react-router";
import { callCommand } from "../../services/bridge";
import type { ProjectOperation, ProjectOperationDetail, ProjectReport, ProjectReportDetail } from "../../services/commands.generated";
import { ReportView } from "../../services/ReportView";
import { errorText } from "../../services/ui";
import { formatDateTime } from "../../shell/format";
import { bringIntoView } from "../../shell/scrolling";
import { Badge, Button, EmptyState } from "../../shell/ui";
import { operationStatus, PAGE_SIZE, pageText } from "./projectModel";
import { FolderPath } from "../../components/FolderPath";

type Load<T> = { state: "loading" } | { state: "error"; text: string } | { state: "ready"; value: T };

interface Page<T> {
  items: T[];
  nextOffset?: number | null;
}

/** Loads with `load` whenever one of `keys` changes; a late answer to an older request is ignored. */
function useLoad<T>(load: () => Promise<T>, keys: readonly unknown[]): Load<T> {
  const [loaded, setLoaded] = useState<Load<T>>({ state: "loading" });
  useEffect(() => {
    let current = true;
    setLoaded({ state: "loading" });
    load().then(
      (value) => current && setLoaded({ state: "ready", value }),
      (failure: unknown) => current && setLoaded({ state: "error", text: errorText(failure) }),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the keys name what `load` reads
  }, keys);
  return loaded;
}

function LinkButton({ onClick, children }: { onClick: () => void; children: string }) {
  return (
    <button type="button" className="text-accent underline" onClick={onClick}>
      {children}
    </button>
  );
}

function Pager({ offset, nextOffset, onOffset }: { offset: number; nextOffset: number | null | undefined; onOffset: (o: number) => void }) {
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
function LoadedDetail<T>({ label, load, keys, title, closeLabel, loadingText, retryLabel, onClose, children }: LoadedDetailProps<T>) {
  const [retries, setRetries] = useState(0);
  const loaded = useLoad<T>(load, [...keys, retries]);
  const region = useRef<HTMLElement>(null);
  useEffect(() => {
    if (loaded.state === "loading") return;
    bringIntoView(region.current, "start");
    region.current?.focus({ preventScroll: true });
  }, [loaded.state]);
  return (
    <section ref={region} tabIndex={-1} aria-label={label} className="glass flex flex-col gap-3 rounded-lg p-4 outline-none">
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

function usePagedList<T>(projectId: string, list: (offset: number) => Promise<Page<T>>) {
  const [offset, setOffset] = useState(0);
  const [retries, setRetries] = useState(0);
  const loaded = useLoad(() => list(offset), [projectId, offset, retries]);
  return { offset, setOffset, loaded, retry: () => setRetries((n) => n + 1) };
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
function PagedList<T>({ paged, loadingText, emptyTitle, emptyDescription, children }: PagedListProps<T>) {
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
          {loaded.value.items.length === 0 ? <EmptyState title={emptyTitle} description={emptyDescription} /> : children(loaded.value.items)}
          <Pager offset={paged.offset} nextOffset={loaded.value.nextOffset} onOffset={paged.setOffset} />
        </>
      )}
    </>
  );
}

export function ProjectReportsTab({ projectId }: { projectId: string }) {
  const paged = usePagedList<ProjectReport>(projectId, (offset) =>
    callCommand("list_project_reports", { projectId, offset, limit: PAGE_SIZE }),
  );
  const [search, setSearch] = useSearchParams();
  const reportId = search.get("report");
  const writeReport = (id: string | null) =>
    setSearch(
      (params) => {
        const written = new URLSearchParams(params);
        if (id === null) written.delete("report");
        else written.set("report", id);
        return written;
      },
      { replace: true },
    );
  return (
    <div className="flex flex-col gap-4">
      <PagedList paged={paged} loadingText="Chargement des rapports…" emptyTitle="Aucun rapport" emptyDescription="Les rapports générés pour ce projet apparaîtront ici.">
        {(reports) => (
          <ul className="flex flex-col gap-2">
            {reports.map((report) => (
              <li key={report.id} className="glass flex flex-col gap-1 rounded-lg px-4 py-3">
                <div className="flex items-center justify-between gap-3">
                  <strong className="text-sm text-ink">{report.title}</strong>
                  <Button variant="secondary" onClick={() => writeReport(report.id)}>
                    Consulter
                  </Button>
                </div>
                <p className="text-xs text-muted">
                  {formatDateTime(report.createdAt)} · {report.reportType}
                </p>
                {report.filePath && <FolderPath path={report.filePath} className="block font-mono text-xs text-soft" />}
              </li>
            ))}
          </ul>
        )}
      </PagedList>
      {reportId !== null && <ReportDetail projectId={projectId} reportId={reportId} onClose={() => writeReport(null)} />}
    </div>
  );
}

function ReportDetail({ projectId, reportId, onClose }: { projectId: string; reportId: string; onClose: () => void }) {
  return (
    <LoadedDetail<ProjectReportDetail>
      label="Détail du rapport"
      load={() => callCommand("get_project_report", { projectId, id: reportId })}
      keys={[projectId, reportId]}
      title={(detail) => (detail !== null ? detail.report.title : "Rapport")}
      closeLabel="Fermer le rapport"
      loadingText="Chargement du rapport…"
      retryLabel="Réessayer le rapport"
      onClose={onClose}
    >
      {(detail) => <ReportView json={detail.contentJson} />}
    </LoadedDetail>
  );
}

export function ProjectHistoryTab({ projectId }: { projectId: string }) {
  const paged = usePagedList<ProjectOperation>(projectId, (offset) =>
    callCommand("list_project_operations", { projectId, offset, limit: PAGE_SIZE }),
  );
  const [selected, setSelected] = useState<string | null>(null);
  return (
    <div className="flex flex-col gap-4">
      <PagedList paged={paged} loadingText="Chargement de l'historique…" emptyTitle="Aucune opération" emptyDescription="Les scans, sauvegardes et exports de ce projet seront tracés ici.">
        {(operations) => (
          <table className="w-full text-left text-sm">
            <thead className="text-xs text-muted">
              <tr>
                <th className="py-2">Date</th>
                <th>Module / opération</th>
                <th>Statut</th>
                <th>Détails</th>
              </tr>
            </thead>
            <tbody>
              {operations.map((operation) => {
                const status = operationStatus(operation.status);
                return (
                  <tr key={operation.id} className="border-t border-line">
                    <td className="py-2 whitespace-nowrap">{formatDateTime(operation.startedAt)}</td>
                    <td>
                      <div className="text-ink">{operation.moduleName}</div>
                      <div className="text-xs text-muted">{operation.operationType}</div>
                    </td>
                    <td>
                      <Badge tone={status.tone}>{status.label}</Badge>
                    </td>
                    <td>
                      <Button variant="secondary" onClick={() => setSelected(operation.id)}>
                        Consulter
                      </Button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </PagedList>
      {selected !== null && <OperationDetail projectId={projectId} operationId={selected} onClose={() => setSelected(null)} />}
    </div>
  );
}

function OperationDetail({ projectId, operationId, onClose }: { projectId: string; operationId: string; onClose: () => void }) {
  return (
    <LoadedDetail<ProjectOperationDetail>
      label="Détail de l'opération"
      load={() => callCommand("get_project_operation", { projectId, id: operationId })}
      keys={[projectId, operationId]}
      title={() => "Détail de l'opération"}
      closeLabel="Fermer les détails"
      loadingText="Chargement des détails…"
      retryLabel="Réessayer les détails"
      onClose={onClose}
    >
      {(detail) => (
        <div className="flex flex-col gap-3 text-sm">
          <p className="text-ink">
            {operationStatus(detail.operation.status).label} · {detail.operation.operationType}
          </p>
          {detail.errorMessage && <p className="text-warn">{detail.errorMessage}</p>}
          {detail.operation.summaryJson ? (
            <ReportView json={detail.operation.summaryJson} />
          ) : (
            <p className="text-muted">Aucun résultat enregistré pour cette opération.</p>
          )}
          {detail.parametersJson && (
            <details>
              <summary className="cursor-pointer text-muted">Paramètres capturés au lancement</summary>
              <ReportView json={detail.parametersJson} />
            </details>
          )}
          {detail.logPath && (
            <p className="font-mono text-xs">
              Journal de récupération : <FolderPath path={detail.logPath} />
            </p>
          )}
        </div>
      )}
    </LoadedDetail>
  );
}
