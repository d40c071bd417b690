import { FolderPath, TextWithPaths } from "../../components/FolderPath";
import { Badge, Card } from "../../shell/ui";
import { reportLine, reportTitle, type SortReport } from "./sortModel";

/** What the sort did: the files put away, and each one it could not, with why. */
export function ReportCard({ report }: { report: SortReport }) {
  const failures = report.results.filter((result) => !result.ok);
  return (
    <Card title={reportTitle(report)}>
      <div className="flex flex-col gap-3">
        <div className="flex flex-wrap gap-2">
          <Badge tone="success">{`${report.done} rangés`}</Badge>
          {report.failed > 0 && <Badge tone="danger">{`${report.failed} échecs`}</Badge>}
        </div>
        <p className="text-sm text-soft">{reportLine(report)}</p>
        {report.failed > 0 && (
          <ul aria-label="Fichiers non rangés" className="max-h-64 overflow-auto rounded-md border border-line text-sm">
            {failures.map((result) => (
              <li key={result.source} className="flex flex-wrap gap-x-3 px-3 py-1.5">
                <FolderPath path={result.source} className="min-w-0 font-mono text-xs text-ink" />
                <span className="text-danger">
                  <TextWithPaths text={result.error ?? ""} />
                </span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </Card>
  );
}
