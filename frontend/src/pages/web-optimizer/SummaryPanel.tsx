import { NamedProgress } from "../../components/ProgressBar";
import type { ProgressPayload } from "../../services/bridge";
import { formatBytes } from "../../shell/format";
import { Badge, Card } from "../../shell/ui";
import { lastComponent, weightSaving, type OptimizeSummary } from "./webOptimizerModel";

/** The picture being optimised and how far the run got. */
export function OptimizeProgress({ progress }: { progress: ProgressPayload }) {
  return (
    <Card>
      <NamedProgress progress={progress} label="Progression de l'optimisation" prefix="Optimisation… " />
    </Card>
  );
}

/** What the run wrote: the weight saved, the counts and each picture it could not optimise. */
export function SummaryPanel({ summary }: { summary: OptimizeSummary }) {
  const failures = summary.results.filter((result) => !result.ok);
  return (
    <Card>
      <div className="flex flex-col gap-3 text-sm">
        <div className="flex flex-wrap items-center gap-3">
          <p className={`font-medium ${summary.failed === 0 ? "text-safe" : "text-warn"}`}>
            {summary.failed === 0 ? "✓ Optimisation terminée" : "! Optimisation partielle"}
          </p>
          <Badge tone="success">−{weightSaving(summary.originalBytes, summary.newBytes)}% de poids</Badge>
        </div>
        <div className="flex flex-wrap gap-6">
          <Figure label="Images" value={String(summary.done)} colour="text-ink" />
          <Figure label="Avant" value={formatBytes(summary.originalBytes)} colour="text-ink" />
          <Figure label="Après" value={formatBytes(summary.newBytes)} colour="text-safe" />
        </div>
        {summary.failed > 0 && (
          <ul className="flex max-h-48 flex-col gap-1 overflow-y-auto text-xs">
            {failures.map((result) => (
              <li key={result.source}>
                <span title={result.source}>{lastComponent(result.source)}</span>{" "}
                <span className="text-danger">{result.error}</span>
              </li>
            ))}
          </ul>
        )}
        <p className="text-xs text-muted">Fichiers écrits dans le dossier de sortie. Originaux intacts.</p>
      </div>
    </Card>
  );
}

function Figure({ label, value, colour }: { label: string; value: string; colour: string }) {
  return (
    <p className="flex flex-col">
      <span className={`font-mono text-lg ${colour}`}>{value}</span>
      <span className="text-xs text-muted">{label}</span>
    </p>
  );
}
