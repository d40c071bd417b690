import { formatBytes } from "../../shell/format";
import { Card } from "../../shell/ui";
import { lastComponent, type PlanEntry } from "./webOptimizerModel";

/** The names the optimisation would give, before anything is written. */
export function PlanPanel({ entries }: { entries: PlanEntry[] }) {
  return (
    <Card title={`Aperçu — ${entries.length} image(s)`}>
      <div className="max-h-80 overflow-y-auto">
        <table className="w-full text-left text-sm">
          <thead className="text-xs text-muted">
            <tr>
              <th className="py-1 font-medium">Original</th>
              <th className="py-1 font-medium">Nom SEO proposé</th>
              <th className="py-1 font-medium">Poids d'origine</th>
            </tr>
          </thead>
          <tbody>
            {entries.map((entry) => (
              <tr key={entry.source} className="border-t border-line">
                <td className="py-1 pr-3" title={entry.source}>
                  {lastComponent(entry.source)}
                </td>
                <td className="py-1 pr-3 font-mono text-xs">{entry.seoName}</td>
                <td className="py-1 font-mono text-xs">{formatBytes(entry.originalBytes)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Card>
  );
}
