import { Badge, Card } from "../../shell/ui";
import { ScoreRing } from "../../components/ScoreRing";
import { BANDS, bandWidths, formatCounts, type GallerySummary } from "./galleryReportModel";

/** The figures of the whole gallery: formats and average score, quality bands and colour mood. */
export function GalleryOverview({ report }: { report: GallerySummary }) {
  const widths = bandWidths(report.bands);
  return (
    <div className="grid gap-5 md:grid-cols-3">
      <Card title="Vue d'ensemble">
        <div className="flex flex-col gap-3 text-sm">
          <div className="flex items-center gap-4">
            <ScoreRing score={report.avgTechnical} />
            <p className="flex flex-col">
              <span className="font-mono text-lg text-ink">{report.totalAnalyzed}</span>
              <span className="text-xs text-muted">photos analysées</span>
            </p>
          </div>
          <p className="text-soft">Score moyen : {report.avgTechnical}/100</p>
          <div className="flex flex-wrap gap-2">
            {formatCounts(report).map(([format, count]) => (
              <Badge key={format}>
                {format} : {count}
              </Badge>
            ))}
          </div>
        </div>
      </Card>
      <Card title="Répartition qualité">
        <ul className="flex flex-col gap-2 text-sm">
          {BANDS.map((band) => (
            <li key={band.key} className="flex items-center gap-3">
              <span className="w-20 shrink-0 text-soft">{band.label}</span>
              <span className="h-2 flex-1 overflow-hidden rounded-full bg-line">
                <span
                  className="block h-full rounded-full"
                  data-band={band.key}
                  style={{ width: `${widths[band.key]}%`, background: band.colour }}
                />
              </span>
              <span className="w-8 shrink-0 text-right font-mono text-xs text-muted">{report.bands[band.key]}</span>
            </li>
          ))}
        </ul>
      </Card>
      <Card title="Ambiance de la galerie">
        <div className="flex flex-col gap-3 text-sm">
          <p className="text-ink">Galerie {report.ambiance}.</p>
          <div className="grid grid-cols-2 gap-2">
            <Tile value={report.avgBrightness} label="Luminosité" />
            <Tile value={report.avgWarmth} label="Chaleur" />
            <Tile value={report.avgSaturation} label="Saturation" />
            <Tile value={report.avgContrast} label="Contraste" />
          </div>
        </div>
      </Card>
    </div>
  );
}

function Tile({ value, label }: { value: number; label: string }) {
  return (
    <p className="flex flex-col rounded-md surface-faint px-3 py-2">
      <span className="font-mono text-lg text-ink">{value}</span>
      <span className="text-xs text-muted">{label}</span>
    </p>
  );
}
