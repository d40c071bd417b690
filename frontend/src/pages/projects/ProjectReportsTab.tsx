import { useSearchParams } from "react-router";
import { FolderPath } from "../../components/FolderPath";
import { callCommand } from "../../services/bridge";
import type { ProjectReport, ProjectReportDetail } from "../../services/commands.generated";
import { ReportView } from "../../services/ReportView";
import { formatDateTime } from "../../shell/format";
import { Button } from "../../shell/ui";
import { LoadedDetail, PagedList } from "./LoadedViews";
import { PAGE_SIZE } from "./projectModel";
import { usePagedList } from "./useLoad";

/** The project's reports, page by page; the report open lives in the address. */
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
      <PagedList
        paged={paged}
        loadingText="Chargement des rapports…"
        emptyTitle="Aucun rapport"
        emptyDescription="Les rapports générés pour ce projet apparaîtront ici."
      >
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
      {reportId !== null && (
        <ReportDetail projectId={projectId} reportId={reportId} onClose={() => writeReport(null)} />
      )}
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
