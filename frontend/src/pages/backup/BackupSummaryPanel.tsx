import { Badge, Card } from "../../shell/ui";
import {
  backupVerdict,
  copyStatus,
  problemRows,
  storageCheckFacts,
  summaryText,
  totalSizeText,
  type BackupSummary,
  type ProblemRow,
  type StorageCheck,
} from "./backupModel";
import { FolderPath, TextWithPaths } from "../../components/FolderPath";

function StorageCheckBlock({ check }: { check: StorageCheck }) {
  const tone =
    check.status === "blocked" ? "tone-danger" : check.status === "ready" ? "border-line text-soft" : "tone-warn";
  return (
    <div className={`rounded-md border px-3 py-2 text-sm ${tone}`}>
      <FolderPath path={check.path} className="block font-mono text-xs" />
      <p className="font-mono text-xs">{storageCheckFacts(check)}</p>
      <p>
        <TextWithPaths text={check.message} />
      </p>
    </div>
  );
}

function ProblemTable({ rows }: { rows: ProblemRow[] }) {
  return (
    <div className="max-h-80 overflow-auto rounded-md border border-line">
      <table className="w-full border-collapse text-left text-sm">
        <thead className="sticky top-0 bg-panel text-xs text-muted">
          <tr>
            <th scope="col" className="px-3 py-2 font-medium">
              Fichier
            </th>
            <th scope="col" className="px-3 py-2 font-medium">
              Destination
            </th>
            <th scope="col" className="px-3 py-2 font-medium">
              Statut
            </th>
          </tr>
        </thead>
        <tbody className="divide-y divide-line">
          {rows.map((row) => {
            const status = copyStatus(row.status);
            return (
              <tr key={row.key}>
                <td className="px-3 py-2 font-mono text-xs text-ink">
                  <FolderPath path={row.relPath} />
                </td>
                <td className="px-3 py-2 font-mono text-xs text-soft">
                  <FolderPath path={row.destination} />
                </td>
                <td className="px-3 py-2">
                  <Badge tone={status.tone}>{status.label}</Badge>
                  {row.error && (
                    <p className="mt-1 text-xs break-words text-muted">
                      <TextWithPaths text={row.error} />
                    </p>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}

/** What the backup did: the verdict, the space checks, the source's problems and every copy to examine. */
export function BackupSummaryPanel({ summary }: { summary: BackupSummary }) {
  const verdict = backupVerdict(summary);
  const rows = problemRows(summary);
  const titleTone = verdict.verified ? "text-safe" : "text-warn";
  return (
    <Card>
      <div className="flex flex-col gap-4">
        <div className="flex flex-wrap items-center gap-3">
          <h2 className={`text-xl font-semibold ${titleTone}`}>{verdict.title}</h2>
          <Badge tone={verdict.verified ? "success" : "warning"}>{summary.safe} copies vérifiées</Badge>
          {summary.failed > 0 && <Badge tone="danger">{summary.failed} à examiner</Badge>}
        </div>
        <p className="text-sm leading-relaxed text-soft">{summaryText(summary)}</p>
        {summary.storageChecks.length > 0 && (
          <div className="flex flex-col gap-2">
            {summary.storageChecks.map((check, index) => (
              <StorageCheckBlock key={`${index}:${check.path}`} check={check} />
            ))}
          </div>
        )}
        {summary.issues.map((issue, index) => (
          <p key={`${index}:${issue.path}`} className="rounded-md border tone-warn px-3 py-2 text-sm break-words">
            <TextWithPaths text={`${issue.path} : ${issue.message}`} />
          </p>
        ))}
        {rows.length > 0 && <ProblemTable rows={rows} />}
        {rows.length === 0 && verdict.verified && !verdict.nothingToDo && (
          <p className="text-sm text-safe">Tous les fichiers sont présents et vérifiés sur toutes les destinations.</p>
        )}
        <p className="text-sm text-muted">{totalSizeText(summary)}</p>
      </div>
    </Card>
  );
}
