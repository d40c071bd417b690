import { FolderPath } from "../../components/FolderPath";
import { Badge, Card } from "../../shell/ui";
import { extractionTitle, withoutPreviewText, type RawExtractionReport } from "./rawPreviewModel";

/** What an extraction wrote, what it skipped and each file it could not read. */
export function ExtractionResult({ report }: { report: RawExtractionReport }) {
  return (
    <Card title={extractionTitle(report)}>
      <div className="flex flex-col gap-3 text-sm">
        <div className="flex flex-wrap gap-2">
          <Badge tone="success">{report.extracted} extraits</Badge>
          {report.noPreview > 0 && <Badge tone="warning">{withoutPreviewText(report.noPreview)}</Badge>}
          {report.failed > 0 && <Badge tone="danger">{report.failed} échecs</Badge>}
        </div>
        <p className="text-soft">
          Aperçus écrits dans <FolderPath path={report.destDir} className="font-mono select-text" />. Originaux RAW
          intacts.
        </p>
        {report.errors.length > 0 && (
          <ul className="max-h-48 overflow-y-auto font-mono text-xs text-warn select-text">
            {report.errors.map((issue, index) => (
              <li key={`${issue.path}-${index}`}>
                {issue.path} : {issue.message}
              </li>
            ))}
          </ul>
        )}
      </div>
    </Card>
  );
}
