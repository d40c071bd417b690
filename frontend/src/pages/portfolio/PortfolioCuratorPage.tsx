import { useEffect, useMemo } from "react";
import { loadRatings, saveRating, type Ratings } from "../../services/ratings";
import { errorText, useToast } from "../../services/ui";
import { PageLayout } from "../../components/PageLayout";
import { PictureGrid } from "../../components/PictureGrid";
import { AnalysisFolderLine } from "../../components/AnalysisFolderLine";
import { useFolderAnalysis } from "../../services/folderAnalysis";
import { firstPaths, toggleSelection } from "../../services/pictureSelection";
import { usePortfolioField } from "./pageState";
import { PortfolioCard } from "./PortfolioCard";
import {
  createSequentialQueue,
  displayedCountText,
  displayedPictures,
  nextRating,
  ratingOf,
  type PortfolioSortKey,
} from "./portfolioModel";
import { PortfolioToolbar } from "./PortfolioToolbar";
import { useSelectionExport } from "../../services/useSelectionExport";

// Rating writes of this page leave one at a time, in click order, across visits.
const queueRatingWrite = createSequentialQueue();

/** Scores the pictures of a folder, lets the user filter, sort, rate and select them, then export. */
export function PortfolioCuratorPage() {
  const { error: showError } = useToast();
  const analysis = useFolderAnalysis(usePortfolioField, "score_portfolio", "images");
  const { folder, pictures: images } = analysis;
  const [ratings, setRatings] = usePortfolioField<Ratings>("ratings", {});
  const [ratingsReady, setRatingsReady] = usePortfolioField("ratingsReady", false);
  const [minScore, setMinScore] = usePortfolioField("minScore", 0);
  const [sortKey, setSortKey] = usePortfolioField<PortfolioSortKey>("sortKey", "technical");
  const [selected, setSelected] = usePortfolioField<string[]>("selected", []);
  const { exportTo, chooseAndExport } = useSelectionExport(folder, selected, "Dossier d'export de la sélection");

  // Once per visit, and again when another project's page state is shown. A failure leaves the
  // readiness as it was: on a first visit the stars stay inert.
  useEffect(() => {
    loadRatings().then(
      (loaded) => {
        setRatings(loaded);
        setRatingsReady(true);
      },
      (failure: unknown) => showError("Notes non chargées", errorText(failure)),
    );
  }, [setRatings, setRatingsReady, showError]);

  const displayed = useMemo(
    () => displayedPictures(images, minScore, sortKey, ratings),
    [images, minScore, sortKey, ratings],
  );
  const selectedPaths = useMemo(() => new Set(selected), [selected]);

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
    <PageLayout
      width="6xl"
      eyebrow="Intelligence média"
      title="Sélecteur de Portfolio"
      subtitle="Score technique local par heuristiques (netteté, exposition, résolution et ratio). L'outil propose, vous validez — ajustez avec vos étoiles."
    >
      <AnalysisFolderLine {...analysis.line} analyseLabel="Analyser les photos" />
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
    </PageLayout>
  );
}
