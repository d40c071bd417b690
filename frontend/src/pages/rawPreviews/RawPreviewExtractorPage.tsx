import { useCallback, useRef } from "react";
import { PageLayout } from "../../components/PageLayout";
import { ProgressBar } from "../../components/ProgressBar";
import { type ProgressPayload } from "../../services/bridge";
import { pickExportFolder, useFolderChoice } from "../../services/ui";
import { useTask } from "../../services/useCommand";
import { Button, Card } from "../../shell/ui";
import {
  extractButtonLabel,
  extractRawPreviews,
  previewCounts,
  scanRawPreviews,
  subscribeRawProgress,
  type RawExtractionReport,
  type RawPreviewEntry,
} from "./rawPreviewModel";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";
import { ExtractionResult } from "./ExtractionResult";
import { useRawPreviewField } from "./pageState";
import { PreviewList } from "./PreviewList";

/** Lists the RAW files of a folder with their embedded previews, then writes those previews out. */
export function RawPreviewExtractorPage() {
  const [folder, setFolder] = useRawPreviewField("folder", "");
  const [entries, setEntries] = useRawPreviewField<RawPreviewEntry[]>("entries", []);
  const [report, setReport] = useRawPreviewField<RawExtractionReport | null>("report", null);
  // Another folder may be chosen while one is scanned: its scan starts at once.
  const scanning = useTask<RawPreviewEntry[]>({ busy: useRawPreviewField("scanning", false), exclusive: false });
  const extraction = useTask<RawExtractionReport>({
    busy: useRawPreviewField("busy", false),
    progress: useRawPreviewField<ProgressPayload | null>("progress", null),
    progressEvents: subscribeRawProgress,
    result: [report, setReport],
  });
  const { busy, progress } = extraction;
  const { chooseFolder: askFolder } = useFolderChoice();

  // Every new folder is scanned at once; the last extraction's result no longer applies. The list of
  // a folder no longer chosen is dropped when it comes late: it would show under the new folder.
  const chosenFolder = useRef(folder);
  const { run: runScan } = scanning;
  const scan = useCallback(
    (chosen: string) => {
      chosenFolder.current = chosen;
      setFolder(chosen);
      setReport(null);
      return runScan(() => scanRawPreviews(chosen), {
        onSuccess: (listed) => {
          if (chosenFolder.current === chosen) setEntries(listed);
        },
      });
    },
    [runScan, setFolder, setReport, setEntries],
  );

  const chooseFolder = useCallback(
    () => askFolder("Dossier de fichiers RAW", (chosen) => void scan(chosen)),
    [askFolder, scan],
  );

  const { run: runExtraction } = extraction;
  const extract = useCallback(async () => {
    const dest = await pickExportFolder("Dossier de sortie des aperçus (≠ source)");
    if (dest === null) return;
    await runExtraction(() => extractRawPreviews(folder, dest));
  }, [folder, runExtraction]);

  const counts = previewCounts(entries);
  return (
    <PageLayout
      width="6xl"
      eyebrow="Sécurité & organisation"
      title="Extracteur d'Aperçus RAW"
      subtitle="Extrait les aperçus JPEG embarqués dans les RAW (CR2, CR3, ARW, DNG, NEF, GPR) pour une galerie légère. Les RAW sont seulement lus."
    >
      <Card>
        <div className="flex flex-col gap-3">
          <FolderChoiceRow
            folder={folder}
            chooseLabel="Choisir un dossier RAW…"
            onChooseFolder={chooseFolder}
            projectRole="rushPhoto"
            projectLabel="Photos du projet"
            onProjectFolder={(chosen) => void scan(chosen)}
          >
            {scanning.busy && <span className="animate-pulse text-xs text-muted">analyse…</span>}
            {entries.length > 0 && (
              <Button icon="image" disabled={busy || counts.withPreview === 0} onClick={() => void extract()}>
                {extractButtonLabel(counts.withPreview, busy)}
              </Button>
            )}
          </FolderChoiceRow>
          {busy && progress !== null && progress.total > 0 && (
            <ProgressBar label="Progression de l'extraction" done={progress.done} total={progress.total} />
          )}
        </div>
      </Card>
      {report !== null && <ExtractionResult report={report} />}
      {entries.length > 0 && <PreviewList entries={entries} />}
    </PageLayout>
  );
}
