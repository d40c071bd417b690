import { FieldBox } from "../../components/FormFields";
import { Badge, Card } from "../../shell/ui";
import { clockText, durationText, type CoverageReport } from "./coverageModel";

interface ChronologyProps {
  report: CoverageReport;
  phaseLabels: Readonly<Record<number, string>>;
  onLabel: (index: number, text: string) => void;
}

/** The phases of the day read from the capture times, their labels editable, and the gaps between them. */
export function Chronology({ report, phaseLabels, onLabel }: ChronologyProps) {
  const start = report.start !== null ? clockText(report.start) : "?";
  const end = report.end !== null ? clockText(report.end) : "?";
  return (
    <Card title="Chronologie détectée (horodatage EXIF)">
      <div className="flex flex-col gap-3 text-sm">
        <div className="flex flex-wrap gap-2">
          <Badge tone="accent">{report.phases.length} phase(s)</Badge>
          <Badge tone="neutral">
            {start} → {end} ({durationText(report.spanMinutes)})
          </Badge>
          <Badge tone="success">{report.dated} datée(s)</Badge>
          {report.undated > 0 && <Badge tone="warning">{report.undated} sans date EXIF</Badge>}
          {report.holes.length > 0 && <Badge tone="danger">{report.holes.length} trou(s) de couverture</Badge>}
        </div>
        <ul className="flex flex-col gap-2">
          {report.phases.map((phase, index) => (
            <li key={`${phase.start}-${index}`} className="flex flex-wrap items-center gap-3">
              <span className="w-28 font-mono text-xs text-soft">
                {clockText(phase.start)}–{clockText(phase.end)}
              </span>
              <FieldBox className="min-w-0 flex-1">
                <input
                  className="w-full rounded-md border border-line bg-transparent px-2 py-1 text-sm text-ink"
                  aria-label={`Libellé de la phase de ${clockText(phase.start)}`}
                  value={phaseLabels[index] ?? phase.label}
                  onChange={(event) => onLabel(index, event.target.value)}
                />
              </FieldBox>
              <span className="font-mono text-xs text-muted">{durationText(phase.minutes)}</span>
              <Badge tone="neutral">{phase.count} photo(s)</Badge>
            </li>
          ))}
        </ul>
        {report.holes.length > 0 && (
          <div className="rounded-md border border-line p-3">
            <p className="mb-1 font-semibold text-danger">Trous de couverture potentiels (à vérifier)</p>
            <ul className="flex flex-col gap-1 text-xs">
              {report.holes.map((hole, index) => (
                <li key={`${hole.start}-${index}`}>
                  {clockText(hole.start)} → {clockText(hole.end)} — {durationText(hole.minutes)} sans photo (
                  {hole.between})
                </li>
              ))}
            </ul>
          </div>
        )}
        <p className="text-xs text-muted">
          Les libellés de phase sont des <strong>suggestions</strong> basées sur l'heure — modifiez-les librement.
          L'analyse ne lit que les horodatages, jamais le contenu des images (aucune donnée inventée).
        </p>
      </div>
    </Card>
  );
}
