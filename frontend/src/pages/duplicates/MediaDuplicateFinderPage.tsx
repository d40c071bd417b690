import { useState } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { PageLayout } from "../../components/PageLayout";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { useFolderChoice } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { Button, Card, EmptyState } from "../../shell/ui";
import { DuplicateFigures, QuarantineResultCard } from "./DuplicateOutcome";
import {
  defaultSelection,
  toggled,
  type DuplicateReport,
  type QuarantineResult,
  type RestoreReport,
} from "./duplicatesModel";
import { FolderLine } from "./FolderLine";
import { useDuplicatesField } from "./pageState";
import { QuarantineChoice } from "./QuarantineChoice";
import { RestoreSection } from "./RestoreSection";

/** Finds identical files, sets chosen copies aside in a quarantine, and restores a quarantine session. */
export function MediaDuplicateFinderPage() {
  const { chooseFolder: askFolder } = useFolderChoice();
  const [folder, setFolder] = useDuplicatesField("folder", "");
  const [report, setReport] = useDuplicatesField<DuplicateReport | null>("report", null);
  const [selected, setSelected] = useDuplicatesField<Set<string>>("selected", () => new Set<string>());
  const [quarantineDir, setQuarantineDir] = useDuplicatesField("quarantineDir", "");
  const [result, setResult] = useDuplicatesField<QuarantineResult | null>("result", null);
  const [sessionDir, setSessionDir] = useDuplicatesField("sessionDir", "");
  const [restoreRoot, setRestoreRoot] = useDuplicatesField("restoreRoot", "");
  const [restoreReport, setRestoreReport] = useDuplicatesField<RestoreReport | null>("restoreReport", null);
  const [confirmingQuarantine, setConfirmingQuarantine] = useState(false);
  const [confirmingRestore, setConfirmingRestore] = useState(false);
  const analysis = useCommand("find_duplicates", { busy: useDuplicatesField("scanning", false) });
  // The quarantine and the restore share one flag: neither starts while the other moves files.
  const moving = useDuplicatesField("busy", false);
  const quarantineRun = useCommand("quarantine_duplicates", { busy: moving });
  const preview = useCommand("preview_quarantine_restore", { busy: moving, failureTitle: "Restauration impossible" });
  const restoreRun = useCommand("restore_quarantine", { busy: moving, failureTitle: "Restauration impossible" });
  const busy = moving[0];

  const chooseFolder = (chosen: string) => {
    setFolder(chosen);
    setReport(null);
    setResult(null);
  };
  const chooseRestoreFolder = (title: string, apply: (chosen: string) => void) => () =>
    askFolder(title, (chosen) => {
      apply(chosen);
      setRestoreReport(null);
    });

  const analyse = () =>
    void analysis.run(
      { folder },
      {
        onStart: () => setResult(null),
        onSuccess: (received) => {
          setReport(received);
          setSelected(defaultSelection(received));
        },
      },
    );

  const quarantine = () => {
    setConfirmingQuarantine(false);
    void quarantineRun.run(
      { sourceFolder: folder, files: [...selected], quarantineDir },
      {
        onSuccess: (moved) => {
          setResult(moved);
          setReport(null);
          setSelected(new Set<string>());
        },
      },
    );
  };

  const restoreArgs = { sessionDir, sourceFolder: restoreRoot };
  const showRestore = { onSuccess: (received: RestoreReport) => setRestoreReport(received) };
  const restore = () => {
    setConfirmingRestore(false);
    void restoreRun.run(restoreArgs, showRestore);
  };

  const groups = report?.groups ?? [];
  return (
    <PageLayout
      width="4xl"
      eyebrow="Sécurité & organisation"
      title="Détecteur de Doublons Médias"
      subtitle="Trouve les fichiers en double par empreinte SHA-256. Analyse en lecture seule — aucune suppression : les doublons choisis sont mis en quarantaine (déplacés, réversible)."
    >
      <Card>
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="secondary" icon="folder" onClick={() => askFolder("Dossier à analyser", chooseFolder)}>
            Choisir un dossier…
          </Button>
          <ProjectFolderButton role="rush" label="Rushs du projet" onPick={chooseFolder} />
          <FolderLine value={folder} empty="aucun dossier" />
          <Button icon="copy" disabled={folder === "" || analysis.busy} onClick={analyse}>
            {analysis.busy ? "Analyse…" : "Analyser les doublons"}
          </Button>
        </div>
      </Card>
      {result !== null && <QuarantineResultCard result={result} />}
      {report !== null && <DuplicateFigures report={report} />}
      {report !== null && groups.length === 0 && (
        <EmptyState title="Aucun doublon exact trouvé" description="Tous les fichiers de ce dossier sont uniques." />
      )}
      {report !== null && groups.length > 0 && (
        <QuarantineChoice
          groups={groups}
          selected={selected}
          onToggle={(file) => setSelected((current) => toggled(current, file))}
          quarantineDir={quarantineDir}
          onChooseQuarantineDir={() =>
            askFolder("Dossier de quarantaine (les doublons y seront déplacés, pas supprimés)", setQuarantineDir)
          }
          onProjectQuarantineDir={setQuarantineDir}
          busy={busy}
          onQuarantine={() => setConfirmingQuarantine(true)}
        />
      )}
      <RestoreSection
        sessionDir={sessionDir}
        onChooseSession={chooseRestoreFolder("Session de quarantaine (dossier UUID)", setSessionDir)}
        restoreRoot={restoreRoot}
        onChooseRoot={chooseRestoreFolder("Dossier source d'origine", setRestoreRoot)}
        busy={busy}
        restoreReport={restoreReport}
        onPreview={() => void preview.run(restoreArgs, showRestore)}
        onRestore={() => setConfirmingRestore(true)}
      />
      {confirmingQuarantine && (
        <ConfirmDialog
          danger
          title="Confirmer la mise en quarantaine"
          message={`${selected.size} fichier(s) vont être déplacés vers le dossier de quarantaine. Ils ne sont pas supprimés et pourront être restaurés à partir du manifeste. Continuer ?`}
          confirmLabel="Mettre en quarantaine"
          onConfirm={quarantine}
          onCancel={() => setConfirmingQuarantine(false)}
        />
      )}
      {confirmingRestore && (
        <ConfirmDialog
          title="Restaurer les fichiers vérifiés"
          message="Les fichiers vérifiés vont retrouver leur chemin d'origine. Les conflits seront conservés en quarantaine, sans écrasement."
          confirmLabel="Restaurer"
          onConfirm={restore}
          onCancel={() => setConfirmingRestore(false)}
        />
      )}
    </PageLayout>
  );
}
