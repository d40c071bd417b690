// The strip under the header of every page: which managed operation runs (the user may change page
// meanwhile), how many recent ones ended badly, which finished result is only held in memory, and,
// unfolded, the 20 most recent operations with the stored report of any of them.

import { useEffect } from "react";
import { TextWithPaths } from "./FolderPath";
import { useProjects } from "../services/activeProject";
import { hasPersistenceError, type ManagedOperation } from "../services/bridge";
import {
  commandLabel,
  OPERATIONS_CENTRE_ID,
  operationProjectName,
  statusLabel,
  useOperationsCentre,
  type OperationsCentreView,
} from "../services/operations";
import { ReportView } from "../services/ReportView";
import { formatDateTime } from "../shell/format";
import { Truncated } from "../shell/ui";

const secondaryButton =
  "shrink-0 rounded-md border border-line-2 surface-faint px-3 py-1 text-xs text-ink transition-colors hover:border-accent/60 hover:bg-accent/10 hover:text-accent disabled:opacity-30 disabled:pointer-events-none focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-accent";

export function OperationsCentre() {
  const centre = useOperationsCentre();

  // Brought into view after the unfolded list is drawn.
  useEffect(() => {
    if (centre.scrollRequest > 0)
      document.getElementById(OPERATIONS_CENTRE_ID)?.scrollIntoView({ behavior: "smooth", block: "start" });
  }, [centre.scrollRequest]);

  return (
    <section id={OPERATIONS_CENTRE_ID} aria-label="Centre des opérations" className="flex flex-col gap-2 px-6 pt-4">
      <button
        type="button"
        aria-expanded={centre.unfolded}
        onClick={centre.toggle}
        // Its text, not its hover surface, sits on the left edge shared by the header and the page.
        className="-ml-2 self-start rounded-md px-2 py-1 text-xs text-soft hover-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-accent"
      >
        {centre.toggleText}
      </button>

      {centre.active.map((operation) => (
        <p
          key={operation.id}
          role="status"
          className="flex items-center gap-2 rounded-md border tone-accent px-3 py-2 text-sm"
        >
          <span className="size-1.5 shrink-0 animate-pulse rounded-full tone-dot" aria-hidden="true" />
          {commandLabel(operation.command)} — {statusLabel(operation.status)} · vous pouvez changer de page.
        </p>
      ))}

      {centre.heldInMemory.map((operation) => (
        <HeldResultAlert key={operation.id} operation={operation} retryingId={centre.retryingId} retry={centre.retry} />
      ))}

      {centre.error !== "" && (
        <p role="alert" className="rounded-md border tone-warn px-3 py-2 text-sm break-words">
          Suivi indisponible : {centre.error}
        </p>
      )}

      {centre.unfolded && <OperationsHistory centre={centre} />}
    </section>
  );
}

function HeldResultAlert({
  operation,
  retryingId,
  retry,
}: {
  operation: ManagedOperation;
  retryingId: string | null;
  retry: (id: string) => void;
}) {
  return (
    <div
      role="alert"
      className="flex flex-wrap items-center justify-between gap-3 rounded-md border tone-danger px-3 py-2 text-sm"
    >
      <p className="min-w-0 flex-1 text-ink">
        Le traitement est terminé, mais son résultat reste en mémoire car l’enregistrement a échoué. Gardez
        l’application ouverte et libérez de l’espace si nécessaire.
      </p>
      <button
        type="button"
        className={secondaryButton}
        disabled={retryingId !== null}
        onClick={() => retry(operation.id)}
      >
        {retryingId === operation.id ? "Enregistrement…" : "Réessayer l’enregistrement du résultat"}
      </button>
    </div>
  );
}

function OperationsHistory({ centre }: { centre: OperationsCentreView }) {
  const { projects } = useProjects();
  return (
    <div className="glass flex flex-col gap-3 rounded-lg p-4">
      <p className="text-xs text-muted">
        Historique des 20 dernières opérations. Une opération interrompue ne reprend jamais automatiquement.
      </p>
      {centre.operations.length === 0 ? (
        <p className="text-sm text-soft">Aucune opération enregistrée.</p>
      ) : (
        <ul className="flex max-h-72 flex-col divide-y divide-line overflow-y-auto pr-1">
          {centre.operations.map((operation) => (
            <li key={operation.id} className="flex items-center gap-3 py-2">
              <div className="min-w-0 flex-1">
                <Truncated
                  className="text-sm text-ink"
                  text={`${commandLabel(operation.command)} · ${operationProjectName(operation.projectId, projects)}`}
                />
                <p className="font-mono text-[11px] text-muted">{formatDateTime(operation.startedAt)}</p>
              </div>
              <span className={`text-xs ${operation.status === "done" ? "text-safe" : "text-warn"}`}>
                {statusLabel(operation.status)}
              </span>
              <button type="button" className={secondaryButton} onClick={() => centre.consult(operation.id)}>
                Consulter
              </button>
            </li>
          ))}
        </ul>
      )}
      {centre.detail && <OperationDetail operation={centre.detail} close={centre.closeDetail} />}
    </div>
  );
}

function OperationDetail({ operation, close }: { operation: ManagedOperation; close: () => void }) {
  const held = hasPersistenceError(operation);
  return (
    <div className="flex flex-col gap-2 border-t border-line pt-3">
      <div className="flex items-center justify-between gap-3">
        <p className="text-sm font-semibold text-ink">
          {commandLabel(operation.command)} · {statusLabel(operation.status)}
        </p>
        <button type="button" className={secondaryButton} onClick={close}>
          Fermer le rapport
        </button>
      </div>
      {operation.errorMessage !== null && operation.errorMessage !== undefined && (
        <p className="text-sm break-words text-warn">
          <TextWithPaths text={operation.errorMessage} />
        </p>
      )}
      <p className="text-xs text-muted">
        Référence : <span className="font-mono select-text">{operation.id}</span>
      </p>
      {operation.summaryJson !== null && operation.summaryJson !== undefined && (
        <details className="rounded-md border border-line p-3">
          <summary className="cursor-pointer text-sm text-soft">
            {held ? "Rapport complet en mémoire" : "Rapport complet enregistré"}
          </summary>
          <div className="mt-3">
            <ReportView json={operation.summaryJson} />
          </div>
        </details>
      )}
    </div>
  );
}
