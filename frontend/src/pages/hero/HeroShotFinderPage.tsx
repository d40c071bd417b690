import { useCallback, useMemo } from "react";
import { callCommand, progressSubscriber, useProgressEvents, type ProgressPayload } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, useToast } from "../../services/ui";
import { PageHeader } from "../../shell/ui";
import { AnalysisFolderLine } from "../portfolio/AnalysisFolderLine";
import { chooseAnalysedFolder } from "../portfolio/folderChoice";
import { PictureGrid } from "../../components/PictureGrid";
import { ANALYSIS_STARTED, toggleSelection } from "../portfolio/pictureSelection";
import { SelectionActions } from "../portfolio/SelectionActions";
import { useSelectionExport } from "../portfolio/useSelectionExport";
import { HeroCard } from "./HeroCard";
import { analysedCountText, type HeroPicture } from "./heroModel";

// The hero analysis reports its progress on the picture tools' event.
const subscribePictureProgress = progressSubscriber("portfolio://progress");

/** Points out the pictures of a folder that would make a strong banner, in the core's order. */
export function HeroShotFinderPage() {
  const { toast, error: showError } = useToast();
  const [folder, setFolder] = usePageState("HeroShotFinderPage.folder", "");
  const [heroes, setHeroes] = usePageState<HeroPicture[]>("HeroShotFinderPage.heroes", []);
  const [busy, setBusy] = usePageState("HeroShotFinderPage.busy", false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>("HeroShotFinderPage.progress", null);
  const [selected, setSelected] = usePageState<string[]>("HeroShotFinderPage.selected", []);
  const { exportTo, chooseAndExport } = useSelectionExport(folder, selected, "Dossier d'export des bannières");
  const selectedPaths = useMemo(() => new Set(selected), [selected]);

  useProgressEvents(subscribePictureProgress, setProgress, (failure) =>
    toast({ tone: "danger", title: "Progression indisponible", message: errorText(failure) }),
  );

  // The setters write to the store even once the page is left: the result is there on return.
  const analyse = useCallback(async () => {
    setBusy(true);
    setProgress(ANALYSIS_STARTED);
    try {
      setHeroes(await callCommand<HeroPicture[]>("find_hero_shots", { folder }));
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setBusy(false);
      setProgress(null);
    }
  }, [folder, setBusy, setProgress, setHeroes, showError]);

  const takeFolder = (chosen: string) => {
    setFolder(chosen);
    setHeroes([]);
  };

  const chooseFolder = () => {
    chooseAnalysedFolder().then(
      (chosen) => chosen !== null && takeFolder(chosen),
      (failure: unknown) => showError("Erreur", errorText(failure)),
    );
  };

  return (
    <div className="mx-auto flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Intelligence média"
        title="Détecteur de Photo Héro"
        subtitle="Repère les images fortes pour une bannière ou une page d'accueil. Le cadre translucide montre la zone la plus calme où poser un texte."
      />
      <AnalysisFolderLine
        folder={folder}
        busy={busy}
        progress={progress}
        analyseLabel="Détecter les héros"
        onChooseFolder={chooseFolder}
        onProjectFolder={takeFolder}
        onAnalyse={() => void analyse()}
      />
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
    </div>
  );
}
