import { useEffect } from "react";
import { DraftStatusLine } from "../../components/DraftStatusLine";
import { PageLayout } from "../../components/PageLayout";
import { invokeCommand, type ProgressPayload } from "../../services/bridge";
import { useWorkFolder, useWorkspaceDraft } from "../../services/drafts";
import { analysePictureFolder, exportOrdered, subscribePictureProgress } from "../../services/pictureCommands";
import { exportToast, useFolderChoice, useToast } from "../../services/ui";
import { useTask } from "../../services/useCommand";
import { AnalysisFolderLine } from "../../components/AnalysisFolderLine";
import type { ScoredPicture } from "../../services/pictureSelection";
import {
  appendSlide,
  composeFrom,
  DEFAULT_PREFIX,
  initialCarouselDraft,
  isValidCarouselDraft,
  MAX_SLIDES,
  moveSlide,
  otherCandidates,
  type CarouselDraft,
} from "./carouselModel";
import { CarouselToolbar } from "./CarouselToolbar";
import { useCarouselField } from "./pageState";
import { OtherCandidates, SlideStrip } from "./Slides";

const INITIAL_DRAFT = initialCarouselDraft();

/** Composes a ten-picture carousel from a folder's best pictures, in the order the user gives it. */
export function InstagramCarouselBuilderPage() {
  const { toast } = useToast();
  const { folder, setFolder, workspaceKey } = useWorkFolder("carousel");
  const document = useWorkspaceDraft<CarouselDraft>(workspaceKey, "carousel", INITIAL_DRAFT, isValidCarouselDraft);
  const { draft, ready, revision, setDraft, setField } = document;
  // Busy and progress live in the page state: the composition goes on while the page is left.
  const composition = useTask<ScoredPicture[]>({
    busy: useCarouselField("busy", false),
    progress: useCarouselField<ProgressPayload | null>("progress", null),
    progressEvents: subscribePictureProgress,
  });
  // Exports were never refused for one still running.
  const exporting = useTask<Awaited<ReturnType<typeof exportOrdered>>>({ exclusive: false });
  const { chooseFolder: askFolder, chooseExportFolder } = useFolderChoice();

  // A draft never stored starts from the studio's export prefix.
  const fresh = ready && revision === 0;
  useEffect(() => {
    if (!fresh) return;
    invokeCommand("get_studio_settings").then(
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
    void composition.run(() => analysePictureFolder("score_portfolio", folder), {
      onSuccess: (scored) => setDraft((current) => composeFrom(current, scored)),
    });
  };
  const exportTo = (destDir: string) => {
    void exporting.run(
      () =>
        exportOrdered(
          folder,
          slides.map((slide) => slide.path),
          destDir,
          draft.prefix,
        ),
      { onSuccess: (result) => toast(exportToast(result.copied, result.failed, result.destDir)) },
    );
  };
  const chooseAndExport = () => chooseExportFolder("Dossier d'export du carrousel", exportTo);
  const move = (from: number, to: number) => setField("order", (order) => moveSlide(order, from, to));
  const frame = draft.portrait ? "aspect-[4/5]" : "aspect-square";

  return (
    <PageLayout
      width="6xl"
      eyebrow="Intelligence média"
      title="Créateur de Carrousels Instagram"
      subtitle="Compose une sélection narrative de 10 photos. Les mieux notées remplissent la trame ; réorganisez par glisser-déposer, puis exportez dans l'ordre."
    >
      <DraftStatusLine status={document.status} error={document.error} />
      <AnalysisFolderLine
        folder={folder}
        busy={composition.busy}
        disabled={!ready}
        progress={composition.progress}
        analyseLabel="Composer le carrousel"
        onChooseFolder={chooseFolder}
        onProjectFolder={setFolder}
        onAnalyse={compose}
      />
      {slides.length > 0 && (
        <fieldset disabled={!ready} className="flex flex-col gap-4">
          <CarouselToolbar
            portrait={draft.portrait}
            onPortrait={(portrait) => setField("portrait", portrait)}
            prefix={draft.prefix}
            onPrefix={(prefix) => setField("prefix", prefix)}
            slideCount={slides.length}
            onExportTo={exportTo}
            onChooseExport={chooseAndExport}
          />
          <SlideStrip
            slides={slides}
            frame={frame}
            move={move}
            onRemove={(index) => setField("order", (order) => order.filter((_, position) => position !== index))}
          />
          {slides.length < MAX_SLIDES && others.length > 0 && (
            <OtherCandidates
              others={others}
              onAdd={(candidate) => setDraft((current) => appendSlide(current, candidate))}
            />
          )}
        </fieldset>
      )}
    </PageLayout>
  );
}
