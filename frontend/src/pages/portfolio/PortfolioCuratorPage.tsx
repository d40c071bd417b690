import { useCallback, useEffect, useMemo } from "react";
import { callCommand, progressSubscriber, useProgressEvents, type ProgressPayload } from "../../services/bridge";
import { loadRatings, saveRating, type Ratings } from "../../services/ratings";
import { usePageState } from "../../services/store";
import { errorText, useToast } from "../../services/ui";
import { PageHeader } from "../../shell/ui";
import { AnalysisFolderLine } from "./AnalysisFolderLine";
import { chooseAnalysedFolder } from "./folderChoice";
import { PictureGrid } from "../../components/PictureGrid";
import { ANALYSIS_STARTED, firstPaths, toggleSelection } from "./pictureSelection";
import { PortfolioCard } from "./PortfolioCard";
import {
  createSequentialQueue,
  displayedCountText,
  displayedPictures,
  nextRating,
  ratingOf,
  type PortfolioSortKey,
  type ScoredPicture,
} from "./portfolioModel";
import { PortfolioToolbar } from "./PortfolioToolbar";
import { useSelectionExport } from "./useSelectionExport";

const subscribePictureProgress = progressSubscriber("portfolio://progress");
// Rating writes of this page leave one at a time, in click order, across visits.
const queueRatingWrite = createSequentialQueue();

/** Scores the pictures of a folder, lets the user filter, sort, rate and select them, then export. */
export function PortfolioCuratorPage() {
  const { toast, error: showError } = useToast();
  const [folder, setFolder] = usePageState("PortfolioCuratorPage.folder", "");
  const [images, setImages] = usePageState<ScoredPicture[]>("PortfolioCuratorPage.images", []);
  const [busy, setBusy] = usePageState("PortfolioCuratorPage.busy", false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>("PortfolioCuratorPage.progress", null);
  const [ratings, setRatings] = usePageState<Ratings>("PortfolioCuratorPage.ratings", {});
  const [ratingsReady, setRatingsReady] = usePageState("PortfolioCuratorPage.ratingsReady", false);
  const [minScore, setMinScore] = usePageState("PortfolioCuratorPage.minScore", 0);
  const [sortKey, setSortKey] = usePageState<PortfolioSortKey>("PortfolioCuratorPage.sortKey", "technical");
  const [selected, setSelected] = usePageState<string[]>("PortfolioCuratorPage.selected", []);
  const { exportTo, chooseAndExport } = useSelectionExport(folder, selected, "Dossier d'export de la sélection");

  useProgressEvents(subscribePictureProgress, setProgress, (failure) =>
    toast({ tone: "danger", title: "Progression indisponible", message: errorText(failure) }),
  );

  // Once per visit. A failure leaves the readiness as it was: on a first visit the stars stay inert.
  useEffect(() => {
    loadRatings().then(
      (loaded) => {
        setRatings(loaded);
        setRatingsReady(true);
      },
      (failure: unknown) => showError("Notes non chargées", errorText(failure)),
    );
  }, [setRatings, setRatingsReady, showError]);

  const displayed = useMemo(() => displayedPictures(images, minScore, sortKey, ratings), [images, minScore, sortKey, ratings]);
  const selectedPaths = useMemo(() => new Set(selected), [selected]);

  // The setters write to the store even once the page is left: the result is there on return.
  const analyse = useCallback(async () => {
    setBusy(true);
    setProgress(ANALYSIS_STARTED);
    try {
      setImages(await callCommand<ScoredPicture[]>("score_portfolio", { folder }));
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setBusy(false);
      setProgress(null);
    }
  }, [folder, setBusy, setProgress, setImages, showError]);

  const takeFolder = (chosen: string) => {
    setFolder(chosen);
    setImages([]);
  };

  const chooseFolder = () => {
    chooseAnalysedFolder().then(
      (chosen) => chosen !== null && takeFolder(chosen),
      (failure: unknown) => showError("Erreur", errorText(failure)),
    );
  };

  const rate = (path: string, star: number) => {
    if (!ratingsReady) return;
    const rating = nextRating(ratingOf(ratings, path), star);
    setRatings((current) => ({ ...current, [path]: rating }));
    void queueRatingWrite(
      () => saveRating(path, rating),
      (failure) => showError("Note non enregistrée", errorText(failure)),
    );
  };

  return (
    <div className="mx-auto flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Intelligence média"
        title="Sélecteur de Portfolio"
        subtitle="Score technique local par heuristiques (netteté, exposition, résolution et ratio). L'outil propose, vous validez — ajustez avec vos étoiles."
      />
      <AnalysisFolderLine
        folder={folder}
        busy={busy}
        progress={progress}
        analyseLabel="Analyser les photos"
        onChooseFolder={chooseFolder}
        onProjectFolder={takeFolder}
        onAnalyse={() => void analyse()}
      />
      {images.length > 0 && (
        <>
          <PortfolioToolbar
            minScore={minScore}
            sortKey={sortKey}
            selectedCount={selected.length}
            onMinScore={setMinScore}
            onSortKey={setSortKey}
            onTop={(count) => setSelected(firstPaths(displayed, count))}
            onExportToProject={exportTo}
            onChooseAndExport={chooseAndExport}
          />
          <PictureGrid
            pictures={displayed}
            renderPicture={(picture) => (
              <PortfolioCard
                picture={picture}
                selected={selectedPaths.has(picture.path)}
                rating={ratingOf(ratings, picture.path)}
                ratingsReady={ratingsReady}
                onToggle={() => setSelected((current) => toggleSelection(current, picture.path))}
                onRate={(star) => rate(picture.path, star)}
              />
            )}
          />
          <p className="text-xs text-muted">{displayedCountText(displayed.length, images.length)}</p>
        </>
      )}
    </div>
  );
}
