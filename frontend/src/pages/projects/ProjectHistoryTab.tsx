import { useState } from "react";
import { FolderPath } from "../../components/FolderPath";
import { callCommand } from "../../services/bridge";
import type { ProjectOperation, ProjectOperationDetail } from "../../services/commands.generated";
import { ReportView } from "../../services/ReportView";
import { formatDateTime } from "../../shell/format";
import { Badge, Button } from "../../shell/ui";
import { LoadedDetail, PagedList } from "./LoadedViews";
import { operationStatus, PAGE_SIZE } from "./projectModel";
import { usePagedList } from "./useLoad";

/** The project's operations, page by page, each with its detail on demand. */
export function ProjectHistoryTab({ projectId }: { projectId: string }) {
  const paged = usePagedList<ProjectOperation>(projectId, (offset) =>
    callCommand("list_project_operations", { projectId, offset, limit: PAGE_SIZE }),
  );
  const [selected, setSelected] = useState<string | null>(null);
  return (
    <div className="flex flex-col gap-4">
      <PagedList
        paged={paged}
        loadingText="Chargement de l'historique…"
        emptyTitle="Aucune opération"
        emptyDescription="Les scans, sauvegardes et exports de ce projet seront tracés ici."
      >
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
      {selected !== null && (
        <OperationDetail projectId={projectId} operationId={selected} onClose={() => setSelected(null)} />
      )}
    </div>
  );
}

function OperationDetail({
  projectId,
  operationId,
  onClose,
}: {
  projectId: string;
  operationId: string;
  onClose: () => void;
}) {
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
