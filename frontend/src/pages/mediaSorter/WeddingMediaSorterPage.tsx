import { useState, type ReactNode } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { PathField } from "../../components/PathField";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { callCommand, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, useFolderChoice, useShownProgress, useToast } from "../../services/ui";
import { Button, Card, PageHeader } from "../../shell/ui";
import { PlanCard } from "./PlanCard";
import { ReportCard } from "./ReportCard";
import { SortProgressPanel } from "./SortProgressPanel";
import { canSimulate, shownPlan, type SortMode, type SortPlan, type SortReport } from "./sortModel";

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
