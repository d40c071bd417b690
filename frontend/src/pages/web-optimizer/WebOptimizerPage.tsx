import { useEffect } from "react";
import { callCommand, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { useFolderChoice } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { Button, Card } from "../../shell/ui";
import { PageLayout } from "../../components/PageLayout";
import { PathField } from "../../components/PathField";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { keptPreset, type PresetOption } from "../../services/presets";
import { OptimizeOptions } from "./OptimizeOptions";
import { useWebOptimizerField } from "./pageState";
import { PlanPanel } from "./PlanPanel";
import { OptimizeProgress, SummaryPanel } from "./SummaryPanel";
import { canLaunch, optimizerInputsKey, type OptimizeSummary, type PlanEntry } from "./webOptimizerModel";

const subscribeOptimizeProgress = progressSubscriber("optimize://progress");

interface Stored<T> {
  value: T;
  inputs: string;
}

/** Turns a folder of finished pictures into light JPEGs with search-friendly names. */
export function WebOptimizerPage() {
  const [presets, setPresets] = useWebOptimizerField<PresetOption[]>("presets", []);
  const [preset, setPreset] = useWebOptimizerField("preset", "web_gallery");
  const [source, setSource] = useWebOptimizerField("source", "");
  const [dest, setDest] = useWebOptimizerField("dest", "");
  const [prefix, setPrefix] = useWebOptimizerField<string | null>("prefix", null);
  const [plan, setPlan] = useWebOptimizerField<Stored<PlanEntry[]> | null>("plan", null);
  const [report, setReport] = useWebOptimizerField<Stored<OptimizeSummary> | null>("report", null);
  const planner = useCommand("plan_web_optimize", { exclusive: false });
  const optimization = useCommand("optimize_gallery", {
    busy: useWebOptimizerField("busy", false),
    progress: useWebOptimizerField<ProgressPayload | null>("progress", null),
    progressEvents: subscribeOptimizeProgress,
  });
  const { busy, progress } = optimization;
  const { chooseFolder, chooseExportFolder } = useFolderChoice();

  useEffect(() => {
    callCommand("list_web_presets").then(
      (list) => {
        setPresets(list);
        setPreset((chosen) => keptPreset(list, chosen));
      },
      () => undefined,
    );
    callCommand("get_studio_settings").then(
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
  const preview = () =>
    planner.run(
      { source, dest, prefix: prefixText },
      {
        onStart: () => {
          setPlan(null);
          setReport(null);
        },
        onSuccess: (entries) => setPlan({ value: entries, inputs }),
      },
    );
  const optimize = () =>
    optimization.run(
      { projectId: null, source, dest, preset, prefix: prefixText },
      {
        onStart: () => setReport(null),
        onSuccess: (result) => {
          setReport({ value: result, inputs });
          setPlan(null);
        },
      },
    );

  return (
    <PageLayout
      width="5xl"
      eyebrow="Livraison"
      title="Optimiseur de Galerie Web"
      subtitle="Prépare des images légères et bien nommées pour le site. Les fichiers originaux ne sont jamais modifiés : de nouveaux fichiers JPEG sont créés dans le dossier de sortie."
    >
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
            {/* The project's own output is a suggestion beside the field: taking it keeps what was previewed for it. */}
            <ProjectFolderButton role="galleryWeb" label="Sortie du projet" onPick={setDest} />
            <Button variant="secondary" icon="folder" onClick={chooseDest}>
              Sortie…
            </Button>
          </div>
          <OptimizeOptions
            presets={presets}
            preset={preset}
            prefix={prefixText}
            onPreset={setPreset}
            onPrefix={setPrefix}
          />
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
    </PageLayout>
  );
}
