import { useCallback } from "react";
import { ProgressBar } from "../../components/ProgressBar";
import { Thumbnail } from "../../components/Thumbnail";
import { type ProgressPayload } from "../../services/bridge";
import { PaginatedItems } from "../../services/ReportView";
import { usePageState } from "../../services/store";
import { errorText, pickExportFolder, useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { formatBytes } from "../../shell/format";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import {
  NO_PREVIEW_IN_WINDOW,
  extractButtonLabel,
  extractRawPreviews,
  extractionTitle,
  previewCounts,
  scanRawPreviews,
  subscribeRawProgress,
  withoutPreviewText,
  type RawExtractionReport,
  type RawPreviewEntry,
} from "./rawPreviewModel";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";
import { FolderPath } from "../../components/FolderPath";

const EXTRACTION_STARTED: ProgressPayload = { done: 0, total: 0, currentName: "" };

// The cards are at least 150 pixels wide; the navigation bars of the list keep the whole width.
const GRID_LAYOUT =
  "[&>div]:grid [&>div]:grid-cols-[repeat(auto-fill,minmax(150px,1fr))] [&>div]:gap-3 [&>div>nav]:col-span-full";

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

function ExtractionResult({ report }: { report: RawExtractionReport }) {
  return (
    <Card title={extractionTitle(report)}>
      <div className="flex flex-col gap-3 text-sm">
        <div className="flex flex-wrap gap-2">
          <Badge tone="success">{report.extracted} extraits</Badge>
          {report.noPreview > 0 && <Badge tone="warning">{withoutPreviewText(report.noPreview)}</Badge>}
          {report.failed > 0 && <Badge tone="danger">{report.failed} échecs</Badge>}
        </div>
        <p className="text-soft">
          Aperçus écrits dans <FolderPath path={report.destDir} className="font-mono select-text" />. Originaux RAW
          intacts.
        </p>
        {report.errors.length > 0 && (
          <ul className="max-h-48 overflow-y-auto font-mono text-xs text-warn select-text">
            {report.errors.map((issue, index) => (
              <li key={`${issue.path}-${index}`}>
                {issue.path} : {issue.message}
              </li>
            ))}
          </ul>
        )}
      </div>
    </Card>
  );
}

function PreviewList({ entries }: { entries: readonly RawPreviewEntry[] }) {
  const counts = previewCounts(entries);
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap gap-2">
        <Badge tone="success">{counts.withPreview} avec aperçu</Badge>
        {counts.readErrors > 0 && <Badge tone="danger">{counts.readErrors} erreurs de lecture ou décodage</Badge>}
        {counts.withoutPreview > 0 && <Badge tone="warning">{withoutPreviewText(counts.withoutPreview)}</Badge>}
      </div>
      <div className={GRID_LAYOUT}>
        <PaginatedItems
          items={entries}
          label="Fichiers"
          pageSize={60}
          navigationBelow
          itemKey={(entry) => entry.path}
          renderItem={(entry) => <PreviewCard entry={entry} />}
        />
      </div>
    </div>
  );
}

function PreviewCard({ entry }: { entry: RawPreviewEntry }) {
  return (
    <figure className="glass flex h-full flex-col gap-1.5 rounded-lg p-2">
      <div className="flex aspect-[4/3] items-center justify-center overflow-hidden rounded-md bg-black/10 text-center text-xs">
        <PreviewArea entry={entry} />
      </div>
      <figcaption className="flex flex-col gap-0.5">
        <span className="truncate text-xs text-ink" title={entry.path}>
          {entry.fileName}
        </span>
        <span className="font-mono text-[11px] text-muted">{formatBytes(entry.sizeBytes)}</span>
      </figcaption>
    </figure>
  );
}

function PreviewArea({ entry }: { entry: RawPreviewEntry }) {
  if (entry.error !== null) return <span className="p-2 break-words text-danger">{entry.error}</span>;
  if (entry.hasPreview) {
    return (
      <Thumbnail path={entry.path} name={entry.fileName} sizeBytes={entry.sizeBytes} className="size-full object-cover" />
    );
  }
  return <span className="p-2 text-warn">{NO_PREVIEW_IN_WINDOW}</span>;
}
