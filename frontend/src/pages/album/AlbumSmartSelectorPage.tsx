import { DraftStatusLine } from "../../components/DraftStatusLine";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { Thumbnail } from "../../components/Thumbnail";
import { callCommand, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { useWorkFolder, useWorkspaceDraft } from "../../services/drafts";
import { PaginatedItems } from "../../services/ReportView";
import { usePageState } from "../../services/store";
import { errorText, exportToast, useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import { AnalysisFolderLine } from "../../components/AnalysisFolderLine";
import { runAnalysis } from "../../services/folderAnalysis";
import {
  addToActive,
  autoFill,
  availablePictures,
  clampPerPage,
  exportChapters,
  initialAlbumDraft,
  isValidAlbumDraft,
  NEW_CHAPTER_NAME,
  NEW_CHAPTER_TARGET,
  pageEstimate,
  removeFromChapter,
  usedPaths,
  type AlbumDraft,
  type Chapter,
  type PoolPicture,
} from "./albumModel";

const PAGE = "AlbumSmartSelectorPage";
const subscribeAlbumProgress = progressSubscriber("album://progress");
const INITIAL_DRAFT = initialAlbumDraft();

interface AlbumExportResult {
  copied: number;
  failed: number;
  destDir: string;
}

/** Shares a folder's pictures, without duplicates and best first, among the album's chapters. */
export function AlbumSmartSelectorPage() {
  const { toast, error: showError } = useToast();
  const { folder, setFolder, workspaceKey } = useWorkFolder("album");
  const document = useWorkspaceDraft<AlbumDraft>(workspaceKey, "album", INITIAL_DRAFT, isValidAlbumDraft);
  const { draft, ready, setDraft } = document;
  const [busy, setBusy] = usePageState(`${PAGE}.busy`, false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>(`${PAGE}.progress`, null);

  useShownProgress(subscribeAlbumProgress, setProgress);
  const { chooseFolder: askFolder, chooseExportFolder } = useFolderChoice();

  const available = availablePictures(draft);
  const albumCount = usedPaths(draft.chapters).size;
  const byPath = new Map(draft.pool.map((picture) => [picture.path, picture]));
  const activeName = draft.chapters[draft.active]?.name ?? "";

  const chooseFolder = () => askFolder("Dossier photo", setFolder);
  const prepare = () => {
    if (!ready) return;
    void runAnalysis(() => callCommand("plan_album", { folder }) as Promise<PoolPicture[]>, {
      setBusy,
      setProgress,
      setResult: (pool) => setDraft((current) => ({ ...current, pool })),
      reportFailure: (message) => showError("Erreur", message),
    });
  };
  const exportTo = (dest: string) => {
    (callCommand("export_album", { sourceFolder: folder, chapters: exportChapters(draft.chapters), dest }) as Promise<AlbumExportResult>).then(
      (result) => toast(exportToast(result.copied, result.failed, result.destDir)),
      (failure: unknown) => showError("Erreur", errorText(failure)),
    );
  };
  const chooseAndExport = () => chooseExportFolder("Dossier d'export de l'album", exportTo);
  const renameChapter = (position: number, name: string) =>
    setDraft((current) => ({
      ...current,
      chapters: current.chapters.map((chapter, index) => (index === position ? { ...chapter, name } : chapter)),
    }));

  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Intelligence média"
        title="Sélecteur Intelligent d'Album"
        subtitle="Compose un album équilibré par chapitres. Les photos sont dédoublonnées (doublons exacts écartés) et triées par qualité ; répartissez-les."
      />
      <DraftStatusLine status={document.status} error={document.error} />
      <AnalysisFolderLine
        folder={folder}
        busy={busy || !ready}
        progress={progress}
        analyseLabel="Préparer l'album"
        onChooseFolder={chooseFolder}
        onProjectFolder={setFolder}
        onAnalyse={prepare}
      />
      {draft.pool.length > 0 && (
        <fieldset disabled={!ready} className="flex flex-col gap-4">
          <div className="glass flex flex-wrap items-center gap-3 rounded-lg px-4 py-3 text-sm">
            <Button variant="secondary" onClick={() => setDraft(autoFill)}>
              Remplissage auto
            </Button>
            <Button
              variant="secondary"
              onClick={() =>
                setDraft((current) => ({
                  ...current,
                  chapters: [...current.chapters, { name: NEW_CHAPTER_NAME, target: NEW_CHAPTER_TARGET, files: [] }],
                }))
              }
            >
              + Chapitre
            </Button>
            <label className="flex items-center gap-2">
              Photos/page
              <input
                type="number"
                min={1}
                max={6}
                value={draft.perPage}
                onChange={(event) => {
                  const typed = event.target.value;
                  setDraft((current) => ({ ...current, perPage: clampPerPage(typed, current.perPage) }));
                }}
                className="w-16 rounded-md border border-line bg-transparent px-2 py-1"
              />
            </label>
            <Badge tone="accent">{albumCount} photos</Badge>
            <Badge tone="premium">≈ {pageEstimate(albumCount, draft.perPage)} pages</Badge>
            <span className="flex-1" />
            {albumCount > 0 && <ProjectFolderButton role="selectionClient" label="Vers le projet" onPick={exportTo} />}
            <Button icon="folder" disabled={albumCount === 0} onClick={chooseAndExport}>
              Exporter l'album…
            </Button>
          </div>
          {draft.chapters.map((chapter, position) => (
            <ChapterCard
              key={position}
              chapter={chapter}
              position={position}
              active={position === draft.active}
              byPath={byPath}
              onActivate={() => setDraft((current) => ({ ...current, active: position }))}
              onRename={(name) => renameChapter(position, name)}
              onRemove={(path) => setDraft((current) => removeFromChapter(current, position, path))}
            />
          ))}
          <Card title={`Réservoir — ${available.length} photo(s) disponibles`}>
            <div className="max-h-[560px] overflow-y-auto [&>div]:grid [&>div]:grid-cols-[repeat(auto-fill,minmax(120px,1fr))] [&>div]:gap-2 [&>div>nav]:col-span-full">
              <PaginatedItems
                items={available}
                label="Fichiers"
                itemKey={(picture) => picture.path}
                renderItem={(picture) => (
                  <PictureTile
                    path={picture.path}
                    picture={picture}
                    tooltip={`${picture.fileName} — ajouter à « ${activeName} »`}
                    onClick={() => setDraft((current) => addToActive(current, picture.path))}
                  />
                )}
              />
            </div>
          </Card>
        </fieldset>
      )}
    </div>
  );
}

interface ChapterCardProps {
  chapter: Chapter;
  position: number;
  active: boolean;
  byPath: ReadonlyMap<string, PoolPicture>;
  onActivate: () => void;
  onRename: (name: string) => void;
  onRemove: (path: string) => void;
}

function ChapterCard({ chapter, position, active, byPath, onActivate, onRename, onRemove }: ChapterCardProps) {
  const reached = chapter.files.length >= chapter.target;
  return (
    <Card className={active ? "ring-2 ring-accent/60" : ""}>
      <div className="flex flex-col gap-3">
        <div className="flex flex-wrap items-center gap-3">
          <Button variant={active ? "primary" : "secondary"} title="Chapitre actif (recevra les photos cliquées)" onClick={onActivate}>
            {active ? "actif" : "activer"}
          </Button>
          <input
            value={chapter.name}
            aria-label={`Nom du chapitre ${position + 1}`}
            onChange={(event) => onRename(event.target.value)}
            className="min-w-0 flex-1 rounded-md border border-line bg-transparent px-2 py-1 text-sm"
          />
          <Badge tone={reached ? "success" : "neutral"}>
            {chapter.files.length}/{chapter.target}
          </Badge>
        </div>
        {chapter.files.length === 0 ? (
          <p className="text-sm text-muted">Chapitre vide — activez-le et cliquez des photos du réservoir ci-dessous.</p>
        ) : (
          <div className="[&>div]:grid [&>div]:grid-cols-[repeat(auto-fill,minmax(110px,1fr))] [&>div]:gap-2 [&>div>nav]:col-span-full">
            <PaginatedItems
              items={chapter.files}
              label="Fichiers"
              itemKey={(path) => path}
              renderItem={(path) => {
                const picture = byPath.get(path);
                return (
                  <PictureTile
                    path={path}
                    picture={picture}
                    tooltip={`${picture?.fileName ?? path} — retirer`}
                    onClick={() => onRemove(path)}
                  />
                );
              }}
            />
          </div>
        )}
      </div>
    </Card>
  );
}

interface PictureTileProps {
  path: string;
  picture: PoolPicture | undefined;
  tooltip: string;
  onClick: () => void;
}

/** A square preview; its technical score in a corner when the picture is in the pool. */
function PictureTile({ path, picture, tooltip, onClick }: PictureTileProps) {
  return (
    <button
      type="button"
      title={tooltip}
      aria-label={tooltip}
      onClick={onClick}
      className="relative block aspect-square w-full overflow-hidden rounded-md border border-line hover:border-line-3"
    >
      {picture ? (
        <Thumbnail path={path} name={picture.fileName} mediaType={picture.mediaType} sizeBytes={picture.sizeBytes} className="h-full w-full object-cover" />
      ) : (
        <Thumbnail path={path} className="h-full w-full object-cover" />
      )}
      {picture && (
        <span className="absolute top-1 left-1">
          <Badge tone="accent">{picture.technical}</Badge>
        </span>
      )}
    </button>
  );
}
