import { useState, type ReactNode } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { PageLayout } from "../../components/PageLayout";
import { PathField } from "../../components/PathField";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { useFolderChoice } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { Button, Card } from "../../shell/ui";
import { useMediaSorterField } from "./pageState";
import { PlanCard } from "./PlanCard";
import { ReportCard } from "./ReportCard";
import { SortProgressPanel } from "./SortProgressPanel";
import { canSimulate, shownPlan, type SortMode, type SortPlan, type SortReport } from "./sortModel";

const subscribeSortProgress = progressSubscriber("sort://progress");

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
  const [source, setSource] = useMediaSorterField("source", "");
  const [dest, setDest] = useMediaSorterField("dest", "");
  const [storedPlan, setPlan] = useMediaSorterField<SortPlan | null>("plan", null);
  const [report, setReport] = useMediaSorterField<SortReport | null>("report", null);
  const planner = useCommand("plan_media_sort", { busy: useMediaSorterField("planning", false) });
  const sorting = useCommand("apply_media_sort", {
    busy: useMediaSorterField("busy", false),
    progress: useMediaSorterField<ProgressPayload | null>("progress", null),
    progressEvents: subscribeSortProgress,
  });
  const { busy: planning } = planner;
  const { busy, progress } = sorting;
  const [confirmingMove, setConfirmingMove] = useState(false);
  const plan = shownPlan(storedPlan, source, dest);

  const { chooseFolder } = useFolderChoice();

  const chooseInto = (apply: (folder: string) => void) => (folder: string) => {
    apply(folder);
    setPlan(null);
    setReport(null);
  };
  const choose = (title: string, apply: (folder: string) => void) => () => chooseFolder(title, chooseInto(apply));

  const simulate = () =>
    planner.run(
      { source, dest },
      {
        onStart: () => {
          setPlan(null);
          setReport(null);
        },
        onSuccess: (planned) => {
          setPlan({ ...planned, requestedSource: source, requestedDest: dest });
        },
      },
    );

  const execute = async (mode: SortMode) => {
    if (plan === null || planning || busy) return;
    await sorting.run(
      { planId: plan.planId, mode },
      {
        onStart: () => setConfirmingMove(false),
        onSuccess: (received) => {
          setReport(received);
          setPlan(null);
        },
      },
    );
  };

  const running = planning || busy;
  return (
    <PageLayout
      width="4xl"
      eyebrow="Sécurité & organisation"
      title="Trieur Médias Mariage"
      subtitle="Range automatiquement un dossier brut par catégorie. Toujours simuler d'abord : rien n'est déplacé tant que vous ne validez pas."
    >
      <Card title="Dossiers">
        <div className="flex flex-col gap-4">
          <FolderRow
            title="Dossier brut à trier"
            field={<PathField label="Dossier source du tri" value={source} placeholder="aucun" />}
          >
            <Button
              variant="secondary"
              icon="folder"
              disabled={running}
              onClick={choose("Dossier brut à trier", setSource)}
            >
              Choisir…
            </Button>
          </FolderRow>
          <FolderRow
            title="Dossier de destination trié"
            field={<PathField label="Dossier de destination du tri" value={dest} placeholder="aucun" />}
          >
            <Button
              variant="secondary"
              icon="folder"
              disabled={running}
              onClick={choose("Dossier de destination", setDest)}
            >
              Choisir…
            </Button>
            <ProjectFolderButton role="rush" label="Rushs du projet" disabled={running} onPick={chooseInto(setDest)} />
          </FolderRow>
          <Button
            className="self-start"
            icon="list-checks"
            disabled={!canSimulate(source, dest, planning, busy)}
            onClick={() => void simulate()}
          >
            {planning ? "Analyse…" : "Simuler le tri"}
          </Button>
        </div>
      </Card>
      {plan !== null && (
        <PlanCard plan={plan} busy={busy} onCopy={() => void execute("copy")} onMove={() => setConfirmingMove(true)} />
      )}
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
    </PageLayout>
  );
}
