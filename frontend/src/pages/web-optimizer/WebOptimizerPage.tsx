import { useEffect } from "react";
import { callCommand, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { Button, Card, PageHeader } from "../../shell/ui";
import { PathField } from "../../components/PathField";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { keptPreset, type PresetOption } from "../../services/presets";
import { OptimizeOptions } from "./OptimizeOptions";
import { PlanPanel } from "./PlanPanel";
import { OptimizeProgress, SummaryPanel } from "./SummaryPanel";
import { canLaunch, optimizerInputsKey, type OptimizeSummary, type PlanEntry } from "./webOptimizerModel";

const subscribeOptimizeProgress = progressSubscriber("optimize://progress");
const STARTED: ProgressPayload = { done: 0, total: 0, currentName: "" };

interface Stored<T> {
  value: T;
  inputs: string;
}

interface StudioPrefix {
  exportPrefix?: string;
}

/** Turns a folder of finished pictures into light JPEGs with search-friendly names. */
export function WebOptimizerPage() {
  const { error: showError } = useToast();
  const state = (name: string) => `WebsiteGalleryOptimizerPage.${name}`;
  const [presets, setPresets] = usePageState<PresetOption[]>(state("presets"), []);
  const [preset, setPreset] = usePageState(state("preset"), "web_gallery");
  const [source, setSource] = usePageState(state("source"), "");
  const [dest, setDest] = usePageState(state("dest"), "");
  const [prefix, setPrefix] = usePageState<string | null>(state("prefix"), null);
  const [plan, setPlan] = usePageState<Stored<PlanEntry[]> | null>(state("plan"), null);
  const [progress, setProgress] = usePageState<ProgressPayload | null>(state("progress"), null);
  const [report, setReport] = usePageState<Stored<OptimizeSummary> | null>(state("report"), null);
  const [busy, setBusy] = usePageState(state("busy"), false);

  useShownProgress(subscribeOptimizeProgress, setProgress);
  const { chooseFolder, chooseExportFolder } = useFolderChoice();

  useEffect(() => {
    (callCommand("list_web_presets") as Promise<PresetOption[]>).then(
      (list) => {
        setPresets(list);
        setPreset((chosen) => keptPreset(list, chosen));
      },
      () => undefined,
    );
    (callCommand("get_studio_settings") as Promise<StudioPrefix>).then(
      (settings) => setPrefix((current) => current ?? settings.exportPrefix ?? ""),
      () => undefined,
    );
  }, [setPresets, setPreset, setPrefix]);

  const prefixText = prefix ?? "";
  const inputs = optimizerInputsKey(source, dest, preset, prefixText);
  const shownPlan = plan !== null && plan.inputs === inputs ? plan.value : null;
  const summary = report !== null && report.inputs === inputs ? report.value : null;
  const ready = canLaunch(source, dest);

  const takeSource = (chosen: string) => {
    setSource(chosen);
    setPlan(null);
    setReport(null);
  };
  const takeDest = (chosen: string) => {
    setDest(chosen);
    setPlan(null);
    setReport(null);
  };
  const chooseSource = () => chooseFolder("Dossier source", takeSource);
  const chooseDest = () => chooseExportFolder("Dossier de sortie", takeDest);
  const preview = async () => {
    setPlan(null);
    setReport(null);
    try {
      const entries = (await callCommand("plan_web_optimize", { source, dest, prefix: prefixText })) as PlanEntry[];
      setPlan({ value: entries, inputs });
    } catch (failure) {
      showError("Erreur", errorText(failure));
    }
  };
  const optimize = async () => {
    setBusy(true);
    setReport(null);
    setProgress(STARTED);
    try {
      const result = (await callCommand("optimize_gallery", { projectId: null, source, dest, preset, prefix: prefixText })) as OptimizeSummary;
      setReport({ value: result, inputs });
      setPlan(null);
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  return (
    <div className="flex w-full max-w-5xl flex-col gap-5">
      <PageHeader
        eyebrow="Livraison"
        title="Optimiseur de Galerie Web"
        subtitle="Prépare des images légères et bien nommées pour le site. Les fichiers originaux ne sont jamais modifiés : de nouveaux fichiers JPEG sont créés dans le dossier de sortie."
      />
      <Card>
        <div className="flex flex-col gap-3 text-sm">
          <div className="flex flex-wrap items-center gap-3">
            <PathField label="Dossier source à optimiser" value={source} placeholder="dossier source (images)" />
            <ProjectFolderButton role="galleryHd" label="Galerie HD du projet" onPick={takeSource} />
            <Button variant="secondary" icon="folder" onClick={chooseSource}>
              Source…
            </Button>
          </div>
          <div className="flex flex-wrap items-center gap-3">
            <PathField label="Dossier de sortie JPEG" value={dest} placeholder="dossier de sortie (≠ source)" />
            <ProjectFolderButton role="galleryWeb" label="Sortie du projet" onPick={takeDest} />
            <Button variant="secondary" icon="folder" onClick={chooseDest}>
              Sortie…
            </Button>
          </div>
          <OptimizeOptions presets={presets} preset={preset} prefix={prefixText} onPreset={setPreset} onPrefix={setPrefix} />
          <div className="flex flex-wrap gap-3">
            <Button variant="secondary" disabled={!ready} onClick={() => void preview()}>
              Aperçu des noms SEO
            </Button>
            <Button icon="gauge" disabled={!ready || busy} onClick={() => void optimize()}>
              {busy ? "Optimisation…" : "Optimiser"}
            </Button>
          </div>
        </div>
      </Card>
      {shownPlan !== null && <PlanPanel entries={shownPlan} />}
      {busy && progress !== null && <OptimizeProgress progress={progress} />}
      {summary !== null && <SummaryPanel summary={summary} />}
    </div>
  );
}
