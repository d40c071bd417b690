import { useEffect, useId } from "react";
import { callCommand, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { formatBytes } from "../../shell/format";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import { PathField } from "../../components/PathField";
import { NamedProgress } from "../../components/ProgressBar";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { keptPreset, type PresetOption } from "../../services/presets";
import {
  canLaunch,
  lastComponent,
  optimizerInputsKey,
  weightSaving,
  type OptimizeSummary,
  type PlanEntry,
} from "./webOptimizerModel";

const subscribeOptimizeProgress = progressSubscriber("optimize://progress");
const STARTED: ProgressPayload = { done: 0, total: 0, currentName: "" };
const FIELD =
  "rounded-md border border-line-2 surface-faint px-2 py-1.5 text-sm text-ink outline-none focus-visible:ring-2 focus-visible:ring-accent";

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
  const presetId = useId();
  const prefixId = useId();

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
          <div className="flex flex-wrap items-center gap-4 text-soft">
            <label htmlFor={presetId}>Preset web</label>
            <select id={presetId} value={preset} onChange={(event) => setPreset(event.target.value)} className={FIELD}>
              {presets.map((option) => (
                <option key={option.key} value={option.key}>
                  {option.label}
                </option>
              ))}
            </select>
            <label htmlFor={prefixId}>Préfixe SEO</label>
            <input id={prefixId} value={prefixText} placeholder="mariage-lea-hugo" onChange={(event) => setPrefix(event.target.value)} className={FIELD} />
          </div>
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

function PlanPanel({ entries }: { entries: PlanEntry[] }) {
  return (
    <Card title={`Aperçu — ${entries.length} image(s)`}>
      <div className="max-h-80 overflow-y-auto">
        <table className="w-full text-left text-sm">
          <thead className="text-xs text-muted">
            <tr>
              <th className="py-1 font-medium">Original</th>
              <th className="py-1 font-medium">Nom SEO proposé</th>
              <th className="py-1 font-medium">Poids d'origine</th>
            </tr>
          </thead>
          <tbody>
            {entries.map((entry) => (
              <tr key={entry.source} className="border-t border-line">
                <td className="py-1 pr-3" title={entry.source}>
                  {lastComponent(entry.source)}
                </td>
                <td className="py-1 pr-3 font-mono text-xs">{entry.seoName}</td>
                <td className="py-1 font-mono text-xs">{formatBytes(entry.originalBytes)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Card>
  );
}

function OptimizeProgress({ progress }: { progress: ProgressPayload }) {
  return (
    <Card>
      <NamedProgress progress={progress} label="Progression de l'optimisation" prefix="Optimisation… " />
    </Card>
  );
}

function SummaryPanel({ summary }: { summary: OptimizeSummary }) {
  const failures = summary.results.filter((result) => !result.ok);
  return (
    <Card>
      <div className="flex flex-col gap-3 text-sm">
        <div className="flex flex-wrap items-center gap-3">
          <p className={`font-medium ${summary.failed === 0 ? "text-safe" : "text-warn"}`}>
            {summary.failed === 0 ? "✓ Optimisation terminée" : "! Optimisation partielle"}
          </p>
          <Badge tone="success">−{weightSaving(summary.originalBytes, summary.newBytes)}% de poids</Badge>
        </div>
        <div className="flex flex-wrap gap-6">
          <Figure label="Images" value={String(summary.done)} colour="text-ink" />
          <Figure label="Avant" value={formatBytes(summary.originalBytes)} colour="text-ink" />
          <Figure label="Après" value={formatBytes(summary.newBytes)} colour="text-safe" />
        </div>
        {summary.failed > 0 && (
          <ul className="flex max-h-48 flex-col gap-1 overflow-y-auto text-xs">
            {failures.map((result) => (
              <li key={result.source}>
                <span title={result.source}>{lastComponent(result.source)}</span> <span className="text-danger">{result.error}</span>
              </li>
            ))}
          </ul>
        )}
        <p className="text-xs text-muted">Fichiers écrits dans le dossier de sortie. Originaux intacts.</p>
      </div>
    </Card>
  );
}

function Figure({ label, value, colour }: { label: string; value: string; colour: string }) {
  return (
    <p className="flex flex-col">
      <span className={`font-mono text-lg ${colour}`}>{value}</span>
      <span className="text-xs text-muted">{label}</span>
    </p>
  );
}
