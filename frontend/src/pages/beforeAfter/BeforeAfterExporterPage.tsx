import { useEffect, useRef, useState } from "react";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { Thumbnail } from "../../components/Thumbnail";
import { useActiveProjectId } from "../../services/activeProject";
import { callCommand } from "../../services/bridge";
import { PaginatedItems } from "../../services/ReportView";
import { usePageState } from "../../services/store";
import { errorText, exportToast, useFolderChoice, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import {
  compositeKey,
  createSerialQueue,
  incompleteText,
  inputsKey,
  LAYOUTS,
  matchedPairs,
  validReport,
  validSelection,
  type BeforeAfterMatch,
  type BeforeAfterPair,
  type Layout,
  type PairingReport,
} from "./beforeAfterModel";

const PAGE = "BeforeAfterExporterPage";

interface CompositePreview {
  key: string;
  requestId: number;
  data: string | null;
  loading: boolean;
  error: string | null;
}

interface ExportResult {
  done: number;
  failed: number;
  destDir: string;
}

// The page's preview requests, one at a time across visits.
const enqueuePreview = createSerialQueue();
let nextRequestId = 1;

/** Pairs originals with their retouched versions and exports a comparison of every pair. */
export function BeforeAfterExporterPage() {
  const { toast, error: showError } = useToast();
  const projectId = useActiveProjectId();
  const [before, setBefore] = usePageState(`${PAGE}.before`, "");
  const [after, setAfter] = usePageState(`${PAGE}.after`, "");
  const [report, setReport] = usePageState<PairingReport | null>(`${PAGE}.report`, null);
  const [layout, setLayout] = usePageState<Layout>(`${PAGE}.layout`, "square");
  const [vertical, setVertical] = usePageState(`${PAGE}.vertical`, false);
  const [sel, setSel] = usePageState<BeforeAfterPair | null>(`${PAGE}.sel`, null);
  const [composite, setComposite] = usePageState<CompositePreview | null>(`${PAGE}.composite`, null);
  const [planning, setPlanning] = usePageState(`${PAGE}.planning`, false);
  const [slider, setSlider] = usePageState(`${PAGE}.slider`, 50);
  const [busy, setBusy] = usePageState(`${PAGE}.busy`, false);
  const [retry, setRetry] = useState(0);

  const match = validReport(report, before, after);
  const shown = validSelection(match, sel);
  const matched = matchedPairs(match);
  const wantedKey = shown?.before && shown.after ? compositeKey(shown, layout, vertical) : null;
  const currentKey = useRef<string | null>(wantedKey);
  const currentProject = useRef(projectId);
  currentKey.current = wantedKey;
  currentProject.current = projectId;
  const previewing = composite !== null && composite.key === wantedKey && composite.loading;
  const locked = busy || planning || previewing;

  useEffect(() => {
    if (wantedKey === null || !shown?.before || !shown.after) {
      setComposite(null);
      return;
    }
    const requestId = nextRequestId++;
    const queuedProject = currentProject.current;
    setComposite({ key: wantedKey, requestId, data: null, loading: true, error: null });
    const args = { before: shown.before, after: shown.after, layout, vertical };
    const settle = (change: Partial<CompositePreview>) =>
      setComposite((current) => (current?.requestId === requestId ? { ...current, ...change, loading: false } : current));
    enqueuePreview(
      () => currentKey.current === wantedKey && currentProject.current === queuedProject,
      () => callCommand("preview_before_after", args) as Promise<string>,
    ).then(
      (data) => settle(data === undefined ? {} : { data }),
      (failure: unknown) => settle({ error: errorText(failure) }),
    );
    // The shown pair is described by the key, its paths included.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [wantedKey, retry]);

  const { chooseFolder: chooseSide, chooseExportFolder } = useFolderChoice();
  const takeBefore = (folder: string) => {
    setBefore(folder);
    setReport(null);
    setSel(null);
  };
  const takeAfter = (folder: string) => {
    setAfter(folder);
    setReport(null);
    setSel(null);
  };

  const pair = () => {
    setPlanning(true);
    setReport(null);
    setSel(null);
    const key = inputsKey(before, after);
    (callCommand("match_before_after", { before, after }) as Promise<BeforeAfterMatch>)
      .then(
        (result) => {
          setReport({ inputsKey: key, match: result });
          setSel(result.pairs.find((candidate) => candidate.status === "matched") ?? null);
        },
        (failure: unknown) => showError("Erreur", errorText(failure)),
      )
      .finally(() => setPlanning(false));
  };

  const exportTo = (dest: string) => {
    if (match === null || busy || planning || previewing) return;
    setBusy(true);
    (callCommand("export_before_after", { before, after, dest, layout, vertical }) as Promise<ExportResult>)
      .then(
        (result) => toast(exportToast(result.done, result.failed, result.destDir)),
        (failure: unknown) => showError("Erreur", errorText(failure)),
      )
      .finally(() => setBusy(false));
  };
  const chooseAndExport = () => chooseExportFolder("Dossier d'export des comparatifs", exportTo);

  const incomplete = match?.pairs.filter((candidate) => candidate.status !== "matched") ?? [];
  const shownComposite = composite !== null && composite.key === wantedKey ? composite : null;

  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Vidéo & marketing"
        title="Générateur Avant / Après"
        subtitle="Associe automatiquement les photos originales et retouchées (par nom), puis génère des comparatifs. Les originaux ne sont jamais modifiés."
      />
      <Card>
        <div className="flex flex-col gap-3">
          <FolderField
            value={before}
            announced="Dossier des originaux avant retouche"
            placeholder="dossier AVANT (originaux)"
            button="Avant…"
            disabled={locked}
            onChoose={() => chooseSide("Dossier des originaux (avant)", takeBefore)}
          >
            <ProjectFolderButton role="rushPhoto" label="Photos du projet" disabled={locked} onPick={takeBefore} />
          </FolderField>
          <FolderField
            value={after}
            announced="Dossier des photos après retouche"
            placeholder="dossier APRÈS (retouchés)"
            button="Après…"
            disabled={locked}
            onChoose={() => chooseSide("Dossier des retouchés (après)", takeAfter)}
          />
          <div>
            <Button icon="sparkles" disabled={before === "" || after === "" || locked} onClick={pair}>
              {planning ? "Association…" : "Associer les paires"}
            </Button>
          </div>
        </div>
      </Card>
      {match !== null && (
        <div className="flex flex-wrap items-center gap-3">
          <Badge tone="success">{match.matched} paire(s)</Badge>
          {match.unmatched > 0 && <Badge tone="warning">{match.unmatched} orpheline(s)</Badge>}
        </div>
      )}
      {incomplete.length > 0 && (
        <Card title="Paires incomplètes (signalées)">
          <PaginatedItems
            items={incomplete}
            label="Paires incomplètes"
            itemKey={(candidate) => candidate.stem}
            renderItem={(candidate) => (
              <p className="text-sm">
                <span className="font-mono">{candidate.stem}</span> — <span className="text-soft">{incompleteText(candidate)}</span>
              </p>
            )}
          />
        </Card>
      )}
      {shown?.before && shown.after && (
        <Card title={`Aperçu — ${shown.stem}`}>
          <div className="flex flex-col gap-4">
            <Comparison before={shown.before} after={shown.after} slider={slider} />
            <input
              type="range"
              min={0}
              max={100}
              value={slider}
              aria-label="Position de la séparation avant/après"
              onChange={(event) => setSlider(Number(event.target.value))}
            />
            <div className="flex flex-wrap items-center gap-3 text-sm">
              <select
                aria-label="Format du comparatif"
                value={layout}
                disabled={busy}
                onChange={(event) => setLayout(event.target.value as Layout)}
                className="rounded-md border border-line bg-transparent px-2 py-1"
              >
                {LAYOUTS.map((option) => (
                  <option key={option.layout} value={option.layout}>
                    {option.label}
                  </option>
                ))}
              </select>
              <label className="flex items-center gap-2">
                <input type="checkbox" checked={vertical} disabled={busy} onChange={(event) => setVertical(event.target.checked)} />
                Séparation haut/bas
              </label>
              <span className="flex-1" />
              <ProjectFolderButton role="selectionPortfolio" label="Vers le projet" disabled={locked} onPick={exportTo} />
              <Button icon="folder" disabled={matched.length === 0 || locked} onClick={chooseAndExport}>
                {busy ? "Export…" : `Exporter ${matched.length} comparatif(s)`}
              </Button>
            </div>
            {shownComposite?.loading && <p className="text-sm text-soft">Préparation de l’aperçu…</p>}
            {shownComposite?.error && (
              <div className="flex flex-wrap items-center gap-3 text-sm">
                <p className="text-danger">Aperçu indisponible : {shownComposite.error}</p>
                <Button variant="secondary" disabled={locked} onClick={() => setRetry((count) => count + 1)}>
                  Réessayer l’aperçu
                </Button>
              </div>
            )}
            {shownComposite?.data && (
              <div className="flex flex-col gap-2">
                <p className="text-sm text-soft">Prévisualisation du comparatif :</p>
                <img src={shownComposite.data} alt={`Comparatif ${shown.stem}`} className="max-h-[480px] self-start rounded-md border border-line" />
              </div>
            )}
          </div>
        </Card>
      )}
      {matched.length > 1 && (
        <div className="[&>div]:flex-row [&>div]:flex-wrap [&>div>nav]:w-full">
          <PaginatedItems
            items={matched}
            label="Paires"
            itemKey={(candidate) => candidate.stem}
            renderItem={(candidate) => (
              <Button
                variant={candidate.stem === shown?.stem ? "primary" : "secondary"}
                aria-pressed={candidate.stem === shown?.stem}
                disabled={busy}
                onClick={() => setSel(candidate)}
              >
                {candidate.stem}
              </Button>
            )}
          />
        </div>
      )}
    </div>
  );
}

interface FolderFieldProps {
  value: string;
  announced: string;
  placeholder: string;
  button: string;
  disabled: boolean;
  onChoose: () => void;
  children?: React.ReactNode;
}

function FolderField({ value, announced, placeholder, button, disabled, onChoose, children }: FolderFieldProps) {
  return (
    <div className="flex flex-wrap items-center gap-3">
      <input
        readOnly
        value={value}
        aria-label={announced}
        placeholder={placeholder}
        className="min-w-0 flex-1 rounded-md border border-line bg-transparent px-3 py-1.5 font-mono text-xs"
      />
      <Button variant="secondary" icon="folder" disabled={disabled} onClick={onChoose}>
        {button}
      </Button>
      {children}
    </div>
  );
}

/** The retouched picture under the original, the original cut at the separation. */
function Comparison({ before, after, slider }: { before: string; after: string; slider: number }) {
  return (
    <div className="relative aspect-[4/3] w-full max-w-2xl overflow-hidden rounded-md border border-line">
      <Thumbnail path={after} mediaType="photo" className="absolute inset-0 h-full w-full object-cover" />
      <div className="absolute inset-0" style={{ clipPath: `inset(0 ${100 - slider}% 0 0)` }}>
        <Thumbnail path={before} mediaType="photo" className="h-full w-full object-cover" />
      </div>
      <div className="absolute inset-y-0 w-0.5 bg-white" style={{ left: `${slider}%` }} />
      <span className="absolute top-2 left-2 rounded bg-black/60 px-2 py-0.5 text-xs text-white">Avant</span>
      <span className="absolute top-2 right-2 rounded bg-black/60 px-2 py-0.5 text-xs text-white">Après</span>
    </div>
  );
}
