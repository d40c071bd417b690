import type { ScanSummary } from "../../services/commands.generated";
import { summaryText } from "./projectModel";

/** What the last import found, and whether the disappearances could be applied. */
export function SummaryBanner({ summary }: { summary: ScanSummary }) {
  return (
    <div
      role="status"
      className={`${summary.complete ? "tone-safe" : "tone-warn"} flex flex-col gap-2 rounded-lg border px-4 py-3 text-sm`}
    >
      <p>{summaryText(summary)}</p>
      {!summary.complete && (
        <p>Les disparitions n'ont pas été appliquées car des dossiers ou fichiers n'ont pas pu être vérifiés.</p>
      )}
      {summary.errors.length > 0 && (
        <ul className="max-h-32 overflow-auto font-mono text-xs">
          {summary.errors.map((issue, index) => (
            <li key={index}>{`${issue.path} : ${issue.message}`}</li>
          ))}
        </ul>
      )}
    </div>
  );
}
