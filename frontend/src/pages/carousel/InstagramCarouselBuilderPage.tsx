import { useEffect, useRef } from "react";
import { DraftStatusLine } from "../../components/DraftStatusLine";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { Thumbnail } from "../../components/Thumbnail";
import { invokeCommand, type ProgressPayload } from "../../services/bridge";
import { useWorkFolder, useWorkspaceDraft } from "../../services/drafts";
import { analysePictureFolder, exportOrdered, subscribePictureProgress } from "../../services/pictureCommands";
import { usePageState } from "../../services/store";
import { errorText, exportToast, useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import { AnalysisFolderLine } from "../../components/AnalysisFolderLine";
import { runAnalysis } from "../../services/folderAnalysis";
import type { ScoredPicture } from "../../services/pictureSelection";
import {
  appendSlide,
  composeFrom,
  DEFAULT_PREFIX,
  initialCarouselDraft,
  isValidCarouselDraft,
  MAX_SLIDES,
  moveSlide,
  OTHER_CANDIDATES_SHOWN,
  otherCandidates,
  SLIDE_NAMES,
  type CarouselDraft,
} from "./carouselModel";

const PAGE = "InstagramCarouselBuilderPage";
const INITIAL_DRAFT = initialCarouselDraft();

/** Composes a ten-picture carousel from a folder's best pictures, in the order the user gives it. */
export function InstagramCarouselBuilderPage() {
  const { toast, error: showError } = useToast();
  const { folder, setFolder, workspaceKey } = useWorkFolder("carousel");
  const document = useWorkspaceDraft<CarouselDraft>(workspaceKey, "carousel", INITIAL_DRAFT, isValidCarouselDraft);
  const { draft, ready, revision, setDraft, setField } = document;
  const [busy, setBusy] = usePageState(`${PAGE}.busy`, false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>(`${PAGE}.progress`, null);
  const dragged = useRef<number | null>(null);

  useShownProgress(subscribePictureProgress, setProgress);
  const { chooseFolder: askFolder, chooseExportFolder } = useFolderChoice();

  // A draft never stored starts from the studio's export prefix.
  const fresh = ready && revision === 0;
  useEffect(() => {
    if (!fresh) return;
    (invokeCommand("get_studio_settings") as Promise<{ exportPrefix?: string }>).then(
      (settings) => {
        const studioPrefix = settings.exportPrefix;
        if (typeof studioPrefix === "string") {
          setField("prefix", (current) => (current === DEFAULT_PREFIX ? studioPrefix : current));
        }
      },
      () => undefined,
    );
  }, [fresh, workspaceKey, setField]);

  const others = otherCandidates(draft);
  const slides = draft.order;

  const chooseFolder = () => askFolder("Dossier photo", setFolder);
  const compose = () => {
    if (!ready) return;
    void runAnalysis(() => analysePictureFolder<ScoredPicture>("score_portfolio", folder), {
      setBusy,
      setProgress,
      setResult: (scored) => setDraft((current) => composeFrom(current, scored)),
      reportFailure: (message) => showError("Erreur", message),
    });
  };
  const exportTo = (destDir: string) => {
    exportOrdered(
      folder,
      slides.map((slide) => slide.path),
      destDir,
      draft.prefix,
    ).then(
      (result) => toast(exportToast(result.copied, result.failed, result.destDir)),
      (failure: unknown) => showError("Erreur", errorText(failure)),
    );
  };
  const chooseAndExport = () => chooseExportFolder("Dossier d'export du carrousel", exportTo);
  const move = (from: number, to: number) => setField("order", (order) => moveSlide(order, from, to));
  const frame = draft.portrait ? "aspect-[4/5]" : "aspect-square";

  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Intelligence média"
        title="Créateur de Carrousels Instagram"
        subtitle="Compose une sélection narrative de 10 photos. Les mieux notées remplissent la trame ; réorganisez par glisser-déposer, puis exportez dans l'ordre."
      />
      <DraftStatusLine status={document.status} error={document.error} />
      <AnalysisFolderLine
        folder={folder}
        busy={busy || !ready}
        progress={progress}
        analyseLabel="Composer le carrousel"
        onChooseFolder={chooseFolder}
        onProjectFolder={setFolder}
        onAnalyse={compose}
      />
      {slides.length > 0 && (
        <fieldset disabled={!ready} className="flex flex-col gap-4">
          <div className="glass flex flex-wrap items-center gap-3 rounded-lg px-4 py-3 text-sm">
            <span className="text-soft">Aperçu :</span>
            <Button variant={draft.portrait ? "secondary" : "primary"} aria-pressed={!draft.portrait} onClick={() => setField("portrait", false)}>
              Carré
            </Button>
            <Button variant={draft.portrait ? "primary" : "secondary"} aria-pressed={draft.portrait} onClick={() => setField("portrait", true)}>
              Portrait
            </Button>
            <input
              value={draft.prefix}
              aria-label="Préfixe des fichiers du carrousel"
              placeholder="préfixe"
              onChange={(event) => setField("prefix", event.target.value)}
              className="w-40 rounded-md border border-line bg-transparent px-2 py-1"
            />
            <Badge tone="accent">
              {slides.length}/{MAX_SLIDES}
            </Badge>
            <span className="flex-1" />
            <ProjectFolderButton role="selectionInstagram" label="Vers le projet" onPick={exportTo} />
            <Button icon="folder" disabled={slides.length === 0} onClick={chooseAndExport}>
              Exporter le carrousel…
            </Button>
          </div>
          <ol className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-5">
            {slides.map((slide, index) => {
              const name = SLIDE_NAMES[index] ?? "";
              return (
                <li
                  key={slide.path}
                  draggable
                  onDragStart={() => {
                    dragged.current = index;
                  }}
                  onDragOver={(event) => event.preventDefault()}
                  onDrop={() => {
                    if (dragged.current !== null) move(dragged.current, index);
                    dragged.current = null;
                  }}
                  className="glass flex flex-col gap-2 rounded-lg p-2"
                >
                  <div className={`relative overflow-hidden rounded-md ${frame}`}>
                    <Thumbnail path={slide.path} name={slide.fileName} mediaType={slide.mediaType} sizeBytes={slide.sizeBytes} className="h-full w-full object-cover" />
                    <span className="absolute top-1 left-1">
                      <Badge tone="premium">{index + 1}</Badge>
                    </span>
                  </div>
                  <p className="text-xs text-soft">{name}</p>
                  <div className="flex gap-1">
                    <Button variant="ghost" aria-label={`Déplacer ${name} vers la gauche`} onClick={() => move(index, index - 1)}>
                      ←
                    </Button>
                    <Button variant="ghost" aria-label={`Déplacer ${name} vers la droite`} onClick={() => move(index, index + 1)}>
                      →
                    </Button>
                    <Button
                      variant="ghost"
                      aria-label={`Retirer ${name} du carrousel`}
                      onClick={() => setField("order", (order) => order.filter((_, position) => position !== index))}
                    >
                      ✕
                    </Button>
                  </div>
                </li>
              );
            })}
          </ol>
          {slides.length < MAX_SLIDES && others.length > 0 && (
            <Card title={`Autres candidates (${others.length})`}>
              <div className="grid grid-cols-[repeat(auto-fill,minmax(110px,1fr))] gap-2">
                {others.slice(0, OTHER_CANDIDATES_SHOWN).map((candidate) => (
                  <button
                    key={candidate.path}
                    type="button"
                    title={`Ajouter ${candidate.fileName}`}
                    aria-label={`Ajouter ${candidate.fileName}`}
                    onClick={() => setDraft((current) => appendSlide(current, candidate))}
                    className="relative block aspect-square overflow-hidden rounded-md border border-line hover:border-line-3"
                  >
                    <Thumbnail path={candidate.path} name={candidate.fileName} mediaType={candidate.mediaType} sizeBytes={candidate.sizeBytes} className="h-full w-full object-cover" />
                  </button>
                ))}
              </div>
            </Card>
          )}
        </fieldset>
      )}
    </div>
  );
}
