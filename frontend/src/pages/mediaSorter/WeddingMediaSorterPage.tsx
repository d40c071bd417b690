import { useState, type ReactNode } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { PathField } from "../../components/PathField";
import { ProgressBar } from "../../components/ProgressBar";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { callCommand, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader, Truncated } from "../../shell/ui";
import {
  canSimulate,
  categoryTiles,
  hasRenamedFiles,
  reportLine,
  reportTitle,
  shownPlan,
  type SortMode,
  type SortPlan,
  type SortReport,
} from "./sortModel";
import { FolderPath, TextWithPaths } from "../../components/FolderPath";

const subscribeSortProgress = progressSubscriber("sort://progress");
const EMPTY_PROGRESS: ProgressPayload = { done: 0, total: 0, currentName: "" };

function FolderRow({ title, field, children }: { title: string; field: ReactNode; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-2">
      <p className="text-sm text-soft">{title}</p>
      <div className="flex items-center gap-2">
        {field}
        {children}
      </div>
    </div>
  );
}

function PlanCard({ plan, busy, onCopy, onMove }: { plan: SortPlan; busy: boolean; onCopy: () => void; onMove: () => void }) {
  return (
    <Card title={`Simulation — ${plan.total} fichier(s)`}>
      <div className="flex flex-col gap-4">
        <p className="text-sm text-soft">
          Destination du plan : <FolderPath path={plan.destRoot} className="font-mono text-ink" />
        </p>
        <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
          {categoryTiles(plan).map((tile) => (
            <div key={tile.key} className="glass flex flex-col items-center rounded-lg p-3">
              <span className="text-2xl font-bold text-ink tabular-nums">{tile.count}</span>
              <span className="text-xs text-soft">{tile.label}</span>
            </div>
          ))}
        </div>
        {hasRenamedFiles(plan) && (
          <p className="tone-warn rounded-md border px-3 py-2 text-sm">
            Certains fichiers de même nom seront renommés (suffixe _1, _2…) pour éviter tout écrasement.
          </p>
        )}
        <p className="text-sm text-soft">Choisissez comment ranger les fichiers dans le dossier trié.</p>
        <div className="flex flex-wrap gap-3">
          <Button variant="secondary" icon="copy" disabled={busy} onClick={onCopy}>
            Copier (source conservée)
          </Button>
          <Button variant="danger" icon="arrow-down-up" disabled={busy} onClick={onMove}>
            Déplacer…
          </Button>
        </div>
      </div>
    </Card>
  );
}

function SortProgressPanel({ progress }: { progress: ProgressPayload }) {
  return (
    <div role="status" aria-label="Progression du tri" className="glass flex flex-col gap-2 rounded-lg p-4">
      <div className="flex items-center justify-between gap-3 text-sm">
        <Truncated className="text-ink" text={`Tri… ${progress.currentName}`} />
        <span className="shrink-0 font-mono text-xs text-soft">
          {progress.done}/{progress.total}
        </span>
      </div>
      <ProgressBar label="Progression du tri" done={progress.done} total={progress.total} />
    </div>
  );
}

function ReportCard({ report }: { report: SortReport }) {
  const failures = report.results.filter((result) => !result.ok);
  return (
    <Card title={reportTitle(report)}>
      <div className="flex flex-col gap-3">
        <div className="flex flex-wrap gap-2">
          <Badge tone="success">{`${report.done} rangés`}</Badge>
          {report.failed > 0 && <Badge tone="danger">{`${report.failed} échecs`}</Badge>}
        </div>
        <p className="text-sm text-soft">{reportLine(report)}</p>
        {report.failed > 0 && (
          <ul aria-label="Fichiers non rangés" className="max-h-64 overflow-auto rounded-md border border-line text-sm">
            {failures.map((result) => (
              <li key={result.source} className="flex flex-wrap gap-x-3 px-3 py-1.5">
                <FolderPath path={result.source} className="min-w-0 font-mono text-xs text-ink" />
                <span className="text-danger">
                  <TextWithPaths text={result.error ?? ""} />
                </span>
              </li>
            ))}
          </ul>
        )}
      </div>
    </Card>
  );
}

/** Sorts a raw media folder into category folders: a simulation first, then a copy or a move of that plan. */
export function WeddingMediaSorterPage() {
  const { error: showError } = useToast();
  const [source, setSource] = usePageState("WeddingMediaSorterPage.source", "");
  const [dest, setDest] = usePageState("WeddingMediaSorterPage.dest", "");
  const [storedPlan, setPlan] = usePageState<SortPlan | null>("WeddingMediaSorterPage.plan", null);
  const [planning, setPlanning] = usePageState("WeddingMediaSorterPage.planning", false);
  const [busy, setBusy] = usePageState("WeddingMediaSorterPage.busy", false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>("WeddingMediaSorterPage.progress", null);
  const [report, setReport] = usePageState<SortReport | null>("WeddingMediaSorterPage.report", null);
  const [confirmingMove, setConfirmingMove] = useState(false);
  const plan = shownPlan(storedPlan, source, dest);

  useShownProgress(subscribeSortProgress, setProgress);
  const { chooseFolder } = useFolderChoice();

  const chooseInto = (apply: (folder: string) => void) => (folder: string) => {
    apply(folder);
    setPlan(null);
    setReport(null);
  };
  const choose = (title: string, apply: (folder: string) => void) => () => chooseFolder(title, chooseInto(apply));

  const simulate = async () => {
    setPlanning(true);
    setPlan(null);
    setReport(null);
    try {
      const received = (await callCommand("plan_media_sort", { source, dest })) as Omit<SortPlan, "requestedSource" | "requestedDest">;
      setPlan({ ...received, requestedSource: source, requestedDest: dest });
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setPlanning(false);
    }
  };

  const execute = async (mode: SortMode) => {
    if (plan === null || planning || busy) return;
    setBusy(true);
    setConfirmingMove(false);
    setProgress(EMPTY_PROGRESS);
    try {
      const received = (await callCommand("apply_media_sort", { planId: plan.planId, mode })) as SortReport;
      setReport(received);
      setPlan(null);
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setBusy(false);
      setProgress(null);
    }
  };

  const running = planning || busy;
  return (
    <div className="flex w-full max-w-4xl flex-col gap-5">
      <PageHeader
        eyebrow="Sécurité & organisation"
        title="Trieur Médias Mariage"
        subtitle="Range automatiquement un dossier brut par catégorie. Toujours simuler d'abord : rien n'est déplacé tant que vous ne validez pas."
      />
      <Card title="Dossiers">
        <div className="flex flex-col gap-4">
          <FolderRow title="Dossier brut à trier" field={<PathField label="Dossier source du tri" value={source} placeholder="aucun" />}>
            <Button variant="secondary" icon="folder" disabled={running} onClick={choose("Dossier brut à trier", setSource)}>
              Choisir…
            </Button>
          </FolderRow>
          <FolderRow
            title="Dossier de destination trié"
            field={<PathField label="Dossier de destination du tri" value={dest} placeholder="aucun" />}
          >
            <Button variant="secondary" icon="folder" disabled={running} onClick={choose("Dossier de destination", setDest)}>
              Choisir…
            </Button>
            <ProjectFolderButton role="rush" label="Rushs du projet" disabled={running} onPick={chooseInto(setDest)} />
          </FolderRow>
          <Button className="self-start" icon="list-checks" disabled={!canSimulate(source, dest, planning, busy)} onClick={() => void simulate()}>
            {planning ? "Analyse…" : "Simuler le tri"}
          </Button>
        </div>
      </Card>
      {plan !== null && <PlanCard plan={plan} busy={busy} onCopy={() => void execute("copy")} onMove={() => setConfirmingMove(true)} />}
      {busy && progress !== null && <SortProgressPanel progress={progress} />}
      {report !== null && <ReportCard report={report} />}
      {confirmingMove && (
        <ConfirmDialog
          danger
          title="Confirmer le déplacement"
          message="Le mode « déplacer » retire les fichiers du dossier brut après les avoir rangés. Les fichiers de destination existants ne sont jamais écrasés. Continuer ?"
          confirmLabel="Déplacer les fichiers"
          onConfirm={() => void execute("move")}
          onCancel={() => setConfirmingMove(false)}
        />
      )}
    </div>
  );
}
