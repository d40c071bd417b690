import { callCommand, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { loadThumbnail, useFolderChoice, useToast } from "../../services/ui";
import { useCommand, useTask } from "../../services/useCommand";
import { Button, Card } from "../../shell/ui";
import { ProgressBar } from "../../components/ProgressBar";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { type GallerySummary } from "./galleryReportModel";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";
import { PageLayout } from "../../components/PageLayout";
import { useGalleryReportField } from "./pageState";
import { GalleryOverview } from "./GalleryOverview";
import { TopShots } from "./TopShots";

const subscribeReportProgress = progressSubscriber("report://progress");

type Thumbs = Record<string, string | null>;

async function loadTopShotThumbnails(summary: GallerySummary): Promise<Thumbs> {
  const loaded = await Promise.all(
    summary.topShots.map((shot) => loadThumbnail(shot.path, { mediaType: "photo" }).catch(() => null)),
  );
  return Object.fromEntries(summary.topShots.map((shot, index) => [shot.path, loaded[index] ?? null]));
}

/** Sums a client gallery up from real measures, and writes the summary as a Markdown report. */
export function GalleryReportPage() {
  const { success } = useToast();
  const [folder, setFolder] = useGalleryReportField("folder", "");
  const [report, setReport] = useGalleryReportField<GallerySummary | null>("report", null);
  const [thumbs, setThumbs] = useGalleryReportField<Thumbs>("thumbs", {});
  // The summary and then its thumbnails, both before busy goes down.
  const generation = useTask<void>({
    busy: useGalleryReportField("busy", false),
    progress: useGalleryReportField<ProgressPayload | null>("progress", null),
    progressEvents: subscribeReportProgress,
  });
  const { busy, progress } = generation;
  // Exports were never refused while one runs: each click writes its report.
  const reportExport = useCommand("export_gallery_report", { exclusive: false });
  const { chooseFolder: askFolder, chooseExportFolder } = useFolderChoice();

  const takeFolder = (chosen: string) => {
    setFolder(chosen);
    setReport(null);
  };
  const chooseFolder = () => askFolder("Dossier de la galerie", takeFolder);
  const generate = () =>
    generation.run(async () => {
      // A summary that fails leaves no report: the last one may no longer tell the gallery as it is.
      const summary = await callCommand("gallery_report", { folder }).catch((failure: unknown) => {
        setReport(null);
        throw failure;
      });
      setReport(summary);
      setThumbs(await loadTopShotThumbnails(summary));
    });
  const exportTo = (destDir: string) =>
    reportExport.run({ folder, destDir }, { onSuccess: (written) => success("Rapport Markdown écrit : " + written) });
  const chooseAndExport = () => chooseExportFolder("Dossier d'export du rapport", (chosen) => void exportTo(chosen));

  return (
    <PageLayout
      width="5xl"
      eyebrow="Intelligence média"
      title="Rapport de Galerie"
      subtitle="Synthèse d'une galerie à partir de mesures réelles : formats, qualité technique, ambiance colorimétrique et moments forts."
    >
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
    </PageLayout>
  );
}
