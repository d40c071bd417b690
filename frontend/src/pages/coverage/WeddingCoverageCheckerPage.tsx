import { useCallback } from "react";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";
import { PageLayout } from "../../components/PageLayout";
import { currentScope } from "../../services/store";
import { useFolderChoice } from "../../services/ui";
import { useTask } from "../../services/useCommand";
import { Card } from "../../shell/ui";
import { Checklist } from "./Checklist";
import { Chronology } from "./Chronology";
import { analyzeCoverage, listFolderImages, loadCoverageThumbnails, type ThumbnailMap } from "./coverageCommands";
import {
  addMoment,
  DEFAULT_MOMENTS,
  removeMoment,
  SCOPE_CHANGED_MESSAGE,
  type CoverageReport,
  type FolderImage,
  type Moment,
  type MomentStatus,
} from "./coverageModel";
import { useCoverageField } from "./pageState";

/** How well the day was covered: the phases read from the capture times, and a checklist of moments. */
export function WeddingCoverageCheckerPage() {
  const { chooseFolder: askFolder } = useFolderChoice();
  const [folder, setFolder] = useCoverageField("folder", "");
  const [images, setImages] = useCoverageField<FolderImage[]>("images", []);
  const [items, setItems] = useCoverageField<Moment[]>("items", () => [...DEFAULT_MOMENTS]);
  const [override, setOverride] = useCoverageField<Record<string, MomentStatus>>("override", {});
  const [thumbs, setThumbs] = useCoverageField<ThumbnailMap>("thumbs", {});
  const [report, setReport] = useCoverageField<CoverageReport | null>("report", null);
  const [phaseLabels, setPhaseLabels] = useCoverageField<Record<number, string>>("phaseLabels", {});
  // Busy until the last thumbnail group: the listing, the analysis and the thumbnails are one launch.
  const coverage = useTask<void>({ busy: useCoverageField("busy", false) });

  const { run } = coverage;
  const load = useCallback(
    (chosen: string) => {
      const scope = currentScope();
      void run(
        async () => {
          const listed = await listFolderImages(chosen);
          if (currentScope() !== scope) throw new Error(SCOPE_CHANGED_MESSAGE);
          const analysed = await analyzeCoverage(chosen);
          setImages(listed);
          setReport(analysed);
          await loadCoverageThumbnails(listed, setThumbs);
        },
        {
          onStart: () => {
            setFolder(chosen);
            setOverride({});
            setPhaseLabels({});
            setReport(null);
            setImages([]);
            setThumbs({});
          },
        },
      );
    },
    [run, setFolder, setOverride, setPhaseLabels, setReport, setImages, setThumbs],
  );

  const chooseFolder = useCallback(() => askFolder("Dossier des photos du mariage", load), [askFolder, load]);

  return (
    <PageLayout
      width="6xl"
      eyebrow="Intelligence média"
      title="Vérificateur de Couverture Mariage"
      subtitle="Détecte automatiquement les phases de la journée par horodatage EXIF et repère les trous de couverture. La checklist par moments complète l'analyse."
    >
      <Card>
        <FolderChoiceRow
          folder={folder}
          chooseLabel="Choisir le dossier photos…"
          onChooseFolder={chooseFolder}
          projectRole="rushPhoto"
          projectLabel="Photos du projet"
          onProjectFolder={load}
          disabled={coverage.busy}
          folderNote={images.length > 0 && ` · ${images.length} photo(s)`}
        >
          {coverage.busy && <span className="animate-pulse text-xs text-muted">chargement…</span>}
        </FolderChoiceRow>
      </Card>
      {report !== null && report.dated > 0 && (
        <Chronology
          report={report}
          phaseLabels={phaseLabels}
          onLabel={(index, text) => setPhaseLabels((current) => ({ ...current, [index]: text }))}
        />
      )}
      {report !== null && report.dated === 0 && images.length > 0 && (
        <Card>
          <p className="text-sm text-warn">
            Aucune photo ne porte d'horodatage EXIF lisible : la chronologie automatique n'est pas disponible. Utilisez
            la checklist ci-dessous.
          </p>
        </Card>
      )}
      {images.length > 0 && (
        <Checklist
          images={images}
          items={items}
          override={override}
          thumbs={thumbs}
          onStatus={(label, status) => setOverride((current) => ({ ...current, [label]: status }))}
          onAdd={() => setItems((current) => addMoment(current))}
          onRemove={(label) => setItems((current) => removeMoment(current, label))}
        />
      )}
    </PageLayout>
  );
}
