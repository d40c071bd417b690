import { useCallback } from "react";
import { ProgressBar } from "../../components/ProgressBar";
import { type ProgressPayload } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, pickExportFolder, useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { Button, Card, PageHeader } from "../../shell/ui";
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
import { PreviewList } from "./PreviewList";

const EXTRACTION_STARTED: ProgressPayload = { done: 0, total: 0, currentName: "" };

/** Lists the RAW files of a folder with their embedded previews, then writes those previews out. */
export function RawPreviewExtractorPage() {
  const { error: showError } = useToast();
  const [folder, setFolder] = usePageState("RawPreviewExtractorPage.folder", "");
  const [entries, setEntries] = usePageState<RawPreviewEntry[]>("RawPreviewExtractorPage.entries", []);
  const [scanning, setScanning] = usePageState("RawPreviewExtractorPage.scanning", false);
  const [busy, setBusy] = usePageState("RawPreviewExtractorPage.busy", false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>("RawPreviewExtractorPage.progress", null);
  const [report, setReport] = usePageState<RawExtractionReport | null>("RawPreviewExtractorPage.report", null);

  useShownProgress(subscribeRawProgress, setProgress);
  const { chooseFolder: askFolder } = useFolderChoice();

  // Every new folder is scanned at once; the last extraction's result no longer applies.
  const scan = useCallback(
    async (chosen: string) => {
      setFolder(chosen);
      setReport(null);
      setScanning(true);
      try {
        setEntries(await scanRawPreviews(chosen));
      } catch (failure) {
        showError("Erreur", errorText(failure));
      } finally {
        setScanning(false);
      }
    },
    [setFolder, setReport, setScanning, setEntries, showError],
  );

  const chooseFolder = useCallback(() => askFolder("Dossier de fichiers RAW", (chosen) => void scan(chosen)), [askFolder, scan]);

  const extract = useCallback(async () => {
    const dest = await pickExportFolder("Dossier de sortie des aperçus (≠ source)");
    if (dest === null) return;
    setBusy(true);
    setProgress(EXTRACTION_STARTED);
    try {
      setReport(await extractRawPreviews(folder, dest));
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setBusy(false);
      setProgress(null);
    }
  }, [folder, setBusy, setProgress, setReport, showError]);

  const counts = previewCounts(entries);
  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Sécurité & organisation"
        title="Extracteur d'Aperçus RAW"
        subtitle="Extrait les aperçus JPEG embarqués dans les RAW (CR2, CR3, ARW, DNG, NEF, GPR) pour une galerie légère. Les RAW sont seulement lus."
      />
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
            {scanning && <span className="animate-pulse text-xs text-muted">analyse…</span>}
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
    </div>
  );
}
