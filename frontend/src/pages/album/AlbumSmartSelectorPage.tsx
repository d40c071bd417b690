import { DraftStatusLine } from "../../components/DraftStatusLine";
import { PageLayout } from "../../components/PageLayout";
import { progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { useWorkFolder, useWorkspaceDraft } from "../../services/drafts";
import { PaginatedItems } from "../../services/ReportView";
import { exportToast, useFolderChoice, useToast } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { Card } from "../../shell/ui";
import { AnalysisFolderLine } from "../../components/AnalysisFolderLine";
import { AlbumToolbar } from "./AlbumToolbar";
import {
  addToActive,
  availablePictures,
  exportChapters,
  initialAlbumDraft,
  isValidAlbumDraft,
  removeFromChapter,
  usedPaths,
  type AlbumDraft,
} from "./albumModel";
import { ChapterCard, PictureTile } from "./ChapterCard";
import { useAlbumField } from "./pageState";

const subscribeAlbumProgress = progressSubscriber("album://progress");
const INITIAL_DRAFT = initialAlbumDraft();

/** Shares a folder's pictures, without duplicates and best first, among the album's chapters. */
export function AlbumSmartSelectorPage() {
  const { toast } = useToast();
  const { folder, setFolder, workspaceKey } = useWorkFolder("album");
  const document = useWorkspaceDraft<AlbumDraft>(workspaceKey, "album", INITIAL_DRAFT, isValidAlbumDraft);
  const { draft, ready, setDraft } = document;
  // Busy and progress live in the page state: the preparation goes on while the page is left.
  const planning = useCommand("plan_album", {
    busy: useAlbumField("busy", false),
    progress: useAlbumField<ProgressPayload | null>("progress", null),
    progressEvents: subscribeAlbumProgress,
  });
  // Exports were never refused for one still running.
  const exporting = useCommand("export_album", { exclusive: false });
  const { chooseFolder: askFolder, chooseExportFolder } = useFolderChoice();

  const available = availablePictures(draft);
  const albumCount = usedPaths(draft.chapters).size;
  const byPath = new Map(draft.pool.map((picture) => [picture.path, picture]));
  const activeName = draft.chapters[draft.active]?.name ?? "";

  const chooseFolder = () => askFolder("Dossier photo", setFolder);
  const prepare = () => {
    if (!ready) return;
    void planning.run({ folder }, { onSuccess: (pool) => setDraft((current) => ({ ...current, pool })) });
  };
  const exportTo = (dest: string) => {
    void exporting.run(
      { sourceFolder: folder, chapters: exportChapters(draft.chapters), dest },
      {
        onSuccess: (result) => toast(exportToast(result.copied, result.failed, result.destDir)),
      },
    );
  };
  const chooseAndExport = () => chooseExportFolder("Dossier d'export de l'album", exportTo);
  const renameChapter = (position: number, name: string) =>
    setDraft((current) => ({
      ...current,
      chapters: current.chapters.map((chapter, index) => (index === position ? { ...chapter, name } : chapter)),
    }));

  return (
    <PageLayout
      width="6xl"
      eyebrow="Intelligence média"
      title="Sélecteur Intelligent d'Album"
      subtitle="Compose un album équilibré par chapitres. Les photos sont dédoublonnées (doublons exacts écartés) et triées par qualité ; répartissez-les."
    >
      <DraftStatusLine status={document.status} error={document.error} />
      <AnalysisFolderLine
        folder={folder}
        busy={planning.busy}
        disabled={!ready}
        progress={planning.progress}
        analyseLabel="Préparer l'album"
        onChooseFolder={chooseFolder}
        onProjectFolder={setFolder}
        onAnalyse={prepare}
      />
      {draft.pool.length > 0 && (
        <fieldset disabled={!ready} className="flex flex-col gap-4">
          <AlbumToolbar
            perPage={draft.perPage}
            albumCount={albumCount}
            onChange={setDraft}
            onExportTo={exportTo}
            onChooseExport={chooseAndExport}
          />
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
    </PageLayout>
  );
}
