import { callCommand, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, loadThumbnail, useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import { ProgressBar } from "../../components/ProgressBar";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { ScoreRing } from "../../components/ScoreRing";
import { BANDS, bandWidths, type GallerySummary } from "./galleryReportModel";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";

const subscribeReportProgress = progressSubscriber("report://progress");
const STARTED: ProgressPayload = { done: 0, total: 0, currentName: "" };

type Thumbs = Record<string, string | null>;

async function loadTopShotThumbnails(summary: GallerySummary): Promise<Thumbs> {
  const loaded = await Promise.all(
    summary.topShots.map((shot) => loadThumbnail(shot.path, { mediaType: "photo" }).catch(() => null)),
  );
  return Object.fromEntries(summary.topShots.map((shot, index) => [shot.path, loaded[index] ?? null]));
}

/** Sums a client gallery up from real measures, and writes the summary as a Markdown report. */
export function GalleryReportPage() {
  const { error: showError, success } = useToast();
  const [folder, setFolder] = usePageState("ClientEmotionReportPage.folder", "");
  const [report, setReport] = usePageState<GallerySummary | null>("ClientEmotionReportPage.report", null);
  const [thumbs, setThumbs] = usePageState<Thumbs>("ClientEmotionReportPage.thumbs", {});
  const [busy, setBusy] = usePageState("ClientEmotionReportPage.busy", false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>("ClientEmotionReportPage.progress", null);

  useShownProgress(subscribeReportProgress, setProgress);
  const { chooseFolder: askFolder, chooseExportFolder } = useFolderChoice();

  const takeFolder = (chosen: string) => {
    setFolder(chosen);
    setReport(null);
  };
  const chooseFolder = () => askFolder("Dossier de la galerie", takeFolder);
  const generate = async () => {
    setBusy(true);
    setProgress(STARTED);
    try {
      const summary = (await callCommand("gallery_report", { folder })) as GallerySummary;
      setReport(summary);
      setThumbs(await loadTopShotThumbnails(summary));
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };
  const exportTo = async (destDir: string) => {
    try {
      const written = (await callCommand("export_gallery_report", { folder, destDir })) as string;
      success("Rapport Markdown écrit : " + written);
    } catch (failure) {
      showError("Erreur", errorText(failure));
    }
  };
  const chooseAndExport = () => chooseExportFolder("Dossier d'export du rapport", (chosen) => void exportTo(chosen));

  return (
    <div className="flex w-full max-w-5xl flex-col gap-5">
      <PageHeader
        eyebrow="Intelligence média"
        title="Rapport de Galerie"
        subtitle="Synthèse d'une galerie à partir de mesures réelles : formats, qualité technique, ambiance colorimétrique et moments forts."
      />
      <Card>
        <div className="flex flex-col gap-3">
          <FolderChoiceRow
            folder={folder}
            chooseLabel="Choisir un dossier…"
            onChooseFolder={chooseFolder}
            projectRole="gallery"
            projectLabel="Galerie du projet"
            onProjectFolder={takeFolder}
          >
            <Button icon="sparkles" disabled={folder === "" || busy} onClick={() => void generate()}>
              {busy ? "Analyse…" : "Générer le rapport"}
            </Button>
          </FolderChoiceRow>
          {busy && progress !== null && progress.total > 0 && (
            <ProgressBar label="Progression de l'analyse" done={progress.done} total={progress.total} />
          )}
        </div>
      </Card>
      {report !== null && (
        <>
          <GalleryOverview report={report} />
          <TopShots report={report} thumbs={thumbs} />
          <footer className="flex flex-wrap items-center justify-between gap-3">
            <p className="text-xs text-muted">
              La classification émotionnelle des scènes (couple, famille…) nécessite une analyse IA — évolution future.
            </p>
            <div className="flex gap-3">
              <ProjectFolderButton role="reports" label="Vers le projet" onPick={(chosen) => void exportTo(chosen)} />
              <Button variant="secondary" icon="file-text" onClick={chooseAndExport}>
                Exporter en Markdown…
              </Button>
            </div>
          </footer>
        </>
      )}
    </div>
  );
}

function GalleryOverview({ report }: { report: GallerySummary }) {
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
            {Object.entries(report.byFormat).map(([format, count]) => (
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
                <span className="block h-full rounded-full" data-band={band.key} style={{ width: `${widths[band.key]}%`, background: band.colour }} />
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

function TopShots({ report, thumbs }: { report: GallerySummary; thumbs: Record<string, string | null> }) {
  return (
    <Card title="Moments forts (mieux notés)">
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
        {report.topShots.map((shot) => {
          const thumb = thumbs[shot.path] ?? null;
          return (
            <div key={shot.path} title={shot.fileName} className="relative aspect-square overflow-hidden rounded-md surface-faint">
              {thumb !== null ? (
                <img src={thumb} alt={shot.fileName} className="h-full w-full object-cover" />
              ) : (
                <span className="flex h-full items-center justify-center text-muted">—</span>
              )}
              <span className="absolute right-1 bottom-1 rounded bg-black/60 px-1.5 font-mono text-xs text-white">{shot.technical}</span>
            </div>
          );
        })}
      </div>
    </Card>
  );
}
