import { useMemo } from "react";
import { PageLayout } from "../../components/PageLayout";
import { PictureGrid } from "../../components/PictureGrid";
import { AnalysisFolderLine } from "../../components/AnalysisFolderLine";
import { useFolderAnalysis } from "../../services/folderAnalysis";
import { toggleSelection } from "../../services/pictureSelection";
import { SelectionActions } from "../../components/SelectionActions";
import { useSelectionExport } from "../../services/useSelectionExport";
import { HeroCard } from "./HeroCard";
import { analysedCountText } from "./heroModel";
import { useHeroField } from "./pageState";

/** Points out the pictures of a folder that would make a strong banner, in the core's order. */
export function HeroShotFinderPage() {
  const analysis = useFolderAnalysis(useHeroField, "find_hero_shots", "heroes");
  const { folder, pictures: heroes } = analysis;
  const [selected, setSelected] = useHeroField<string[]>("selected", []);
  const { exportTo, chooseAndExport } = useSelectionExport(folder, selected, "Dossier d'export des bannières");
  const selectedPaths = useMemo(() => new Set(selected), [selected]);

  return (
    <PageLayout
      width="6xl"
      eyebrow="Intelligence média"
      title="Détecteur de Photo Héro"
      subtitle="Repère les images fortes pour une bannière ou une page d'accueil. Le cadre translucide montre la zone la plus calme où poser un texte."
    >
      <AnalysisFolderLine {...analysis.line} analyseLabel="Détecter les héros" />
      {heroes.length > 0 && (
        <>
          <div className="glass flex flex-wrap items-center justify-between gap-3 rounded-lg px-4 py-3 text-sm">
            <p className="text-soft">{analysedCountText(heroes.length)}</p>
            <SelectionActions
              count={selected.length}
              exportLabel="Exporter les bannières…"
              onExportToProject={exportTo}
              onChooseAndExport={chooseAndExport}
            />
          </div>
          <PictureGrid
            pictures={heroes}
            renderPicture={(picture) => (
              <HeroCard
                picture={picture}
                selected={selectedPaths.has(picture.path)}
                onToggle={() => setSelected((current) => toggleSelection(current, picture.path))}
              />
            )}
          />
          <p className="text-xs text-muted">Estimations locales — l'outil propose, votre œil décide.</p>
        </>
      )}
    </PageLayout>
  );
}
