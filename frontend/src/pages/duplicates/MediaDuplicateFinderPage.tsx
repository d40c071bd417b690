import { useState } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { callCommand } from "../../services/bridge";
import { PaginatedItems } from "../../services/ReportView";
import { usePageState } from "../../services/store";
import { errorText, pickFolder, useToast } from "../../services/ui";
import { formatBytes } from "../../shell/format";
import { Badge, Button, Card, EmptyState, PageHeader, StatTile } from "../../shell/ui";
import {
  canQuarantine,
  defaultSelection,
  readyCount,
  restoreLine,
  RESTORE_STATUS_LABELS,
  selectionBadge,
  someGroupFullySelected,
  toggled,
  type DuplicateGroup,
  type DuplicateReport,
  type QuarantineResult,
  type RestoreReport,
} from "./duplicatesModel";
import { FolderPath, TextWithPaths } from "../../components/FolderPath";

function FolderLine({ value, empty }: { value: string; empty: string }) {
  const look = "min-w-0 font-mono text-xs text-soft select-text";
  return value !== "" ? <FolderPath path={value} className={look} /> : <span className={look}>{empty}</span>;
}

function GroupBlock({ group, selected, onToggle }: { group: DuplicateGroup; selected: ReadonlySet<string>; onToggle: (file: string) => void }) {
  return (
    <div className="flex flex-col gap-1 rounded-md border border-line p-3">
      <div className="flex items-center justify-between gap-3 text-sm">
        <span className="text-ink">{`${group.count} exemplaires · ${formatBytes(group.sizeBytes)} chacun`}</span>
        <span className="font-mono text-xs text-muted">{`…${group.checksum.slice(-12)}`}</span>
      </div>
      <PaginatedItems
        items={group.files}
        label="Fichiers"
        itemKey={(file) => file}
        renderItem={(file, index) => {
          const chosen = selected.has(file);
          return (
            <label className="flex cursor-pointer items-center gap-2 py-0.5 text-sm">
              <input type="checkbox" checked={chosen} onChange={() => onToggle(file)} className="accent-(--color-accent)" />
              <FolderPath path={file} className={`min-w-0 font-mono text-xs ${chosen ? "text-warn" : "text-soft"}`} />
              {index === 0 && !chosen && <Badge tone="success">conservé</Badge>}
            </label>
          );
        }}
      />
    </div>
  );
}

function ReportFigures({ report }: { report: DuplicateReport }) {
  return (
    <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
      <StatTile label="Fichiers analysés" value={report.totalFiles} />
      <StatTile label="Groupes de doublons" value={report.duplicateGroups} />
      <StatTile label="Fichiers redondants" value={report.redundantFiles} />
      <StatTile label="Espace récupérable" value={formatBytes(report.recoverableBytes)} />
    </div>
  );
}

function QuarantineResultCard({ result }: { result: QuarantineResult }) {
  const partial = result.failed > 0;
  return (
    <Card>
      <div role="status" className="flex flex-col gap-1 text-sm">
        <p className={partial ? "text-warn" : "text-safe"}>
          {`${partial ? "Quarantaine partielle :" : "✓"} ${result.moved} fichier(s) mis en quarantaine`}
        </p>
        <p className="text-soft">
          <TextWithPaths
            text={`Déplacés vers ${result.quarantineDir}. Un manifeste y permet de les restaurer. Aucun fichier n'a été supprimé.`}
          />
        </p>
        {partial && <p className="text-danger">{`${result.failed} échec(s).`}</p>}
      </div>
    </Card>
  );
}

function RestoreReportView({ report }: { report: RestoreReport }) {
  return (
    <div aria-live="polite" className="flex flex-col gap-2">
      {report.incompleteJournal && (
        <p className="text-sm text-warn">Journal interrompu : seules les intentions enregistrées intégralement sont récupérées.</p>
      )}
      <p className="text-sm text-ink">{restoreLine(report)}</p>
      <PaginatedItems
        items={report.items}
        label="Fichiers"
        itemKey={(item) => item.quarantined}
        renderItem={(item) => (
          <div className="py-0.5 text-sm">
            <p>
              <FolderPath path={item.original} className="font-mono text-xs text-soft" />
              {" — "}
              <span className="text-ink">{RESTORE_STATUS_LABELS[item.status]}</span>
            </p>
            {item.error !== null && <p className="text-xs text-warn">{item.error}</p>}
          </div>
        )}
      />
    </div>
  );
}

/** Finds identical files, sets chosen copies aside in a quarantine, and restores a quarantine session. */
export function MediaDuplicateFinderPage() {
  const { error: showError } = useToast();
  const [folder, setFolder] = usePageState("MediaDuplicateFinderPage.folder", "");
  const [report, setReport] = usePageState<DuplicateReport | null>("MediaDuplicateFinderPage.report", null);
  const [scanning, setScanning] = usePageState("MediaDuplicateFinderPage.scanning", false);
  const [selected, setSelected] = usePageState<Set<string>>("MediaDuplicateFinderPage.selected", () => new Set<string>());
  const [quarantineDir, setQuarantineDir] = usePageState("MediaDuplicateFinderPage.quarantineDir", "");
  const [busy, setBusy] = usePageState("MediaDuplicateFinderPage.busy", false);
  const [result, setResult] = usePageState<QuarantineResult | null>("MediaDuplicateFinderPage.result", null);
  const [sessionDir, setSessionDir] = usePageState("MediaDuplicateFinderPage.sessionDir", "");
  const [restoreRoot, setRestoreRoot] = usePageState("MediaDuplicateFinderPage.restoreRoot", "");
  const [restoreReport, setRestoreReport] = usePageState<RestoreReport | null>("MediaDuplicateFinderPage.restoreReport", null);
  const [confirmingQuarantine, setConfirmingQuarantine] = useState(false);
  const [confirmingRestore, setConfirmingRestore] = useState(false);

  const choose = (title: string, apply: (chosen: string) => void) => () => {
    pickFolder({ title, directory: true }).then(
      (chosen) => typeof chosen === "string" && apply(chosen),
      (failure: unknown) => showError("Erreur", errorText(failure)),
    );
  };
  const chooseFolder = (chosen: string) => {
    setFolder(chosen);
    setReport(null);
    setResult(null);
  };
  const chooseRestoreFolder = (apply: (chosen: string) => void) => (chosen: string) => {
    apply(chosen);
    setRestoreReport(null);
  };

  const analyse = async () => {
    setScanning(true);
    setResult(null);
    try {
      const received = (await callCommand("find_duplicates", { folder })) as DuplicateReport;
      setReport(received);
      setSelected(defaultSelection(received));
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setScanning(false);
    }
  };

  const quarantine = async () => {
    setBusy(true);
    setConfirmingQuarantine(false);
    try {
      const received = (await callCommand("quarantine_duplicates", {
        sourceFolder: folder,
        files: [...selected],
        quarantineDir,
      })) as QuarantineResult;
      setResult(received);
      setReport(null);
      setSelected(new Set<string>());
    } catch (failure) {
      showError("Erreur", errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const runRestore = async (command: "preview_quarantine_restore" | "restore_quarantine") => {
    setBusy(true);
    setConfirmingRestore(false);
    try {
      setRestoreReport((await callCommand(command, { sessionDir, sourceFolder: restoreRoot })) as RestoreReport);
    } catch (failure) {
      showError("Restauration impossible", errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const groups = report?.groups ?? [];
  return (
    <div className="flex w-full max-w-4xl flex-col gap-5">
      <PageHeader
        eyebrow="Sécurité & organisation"
        title="Détecteur de Doublons Médias"
        subtitle="Trouve les fichiers en double par empreinte SHA-256. Analyse en lecture seule — aucune suppression : les doublons choisis sont mis en quarantaine (déplacés, réversible)."
      />
      <Card>
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="secondary" icon="folder" onClick={choose("Dossier à analyser", chooseFolder)}>
            Choisir un dossier…
          </Button>
          <ProjectFolderButton role="rush" label="Rushs du projet" onPick={chooseFolder} />
          <FolderLine value={folder} empty="aucun dossier" />
          <Button icon="copy" disabled={folder === "" || scanning} onClick={() => void analyse()}>
            {scanning ? "Analyse…" : "Analyser les doublons"}
          </Button>
        </div>
      </Card>
      {result !== null && <QuarantineResultCard result={result} />}
      {report !== null && <ReportFigures report={report} />}
      {report !== null && groups.length === 0 && (
        <EmptyState title="Aucun doublon exact trouvé" description="Tous les fichiers de ce dossier sont uniques." />
      )}
      {report !== null && groups.length > 0 && (
        <>
          <Card
            title={
              <span className="flex flex-wrap items-center gap-2">
                <span>{`${groups.length} groupe(s) — cochez les exemplaires à mettre en quarantaine`}</span>
                <Badge tone={selected.size > 0 ? "warning" : "neutral"}>{selectionBadge(groups, selected)}</Badge>
              </span>
            }
          >
            <div className="flex max-h-[32rem] flex-col gap-3 overflow-auto">
              <PaginatedItems
                items={groups}
                label="Fichiers"
                itemKey={(group) => group.checksum}
                renderItem={(group) => (
                  <GroupBlock group={group} selected={selected} onToggle={(file) => setSelected((current) => toggled(current, file))} />
                )}
              />
            </div>
          </Card>
          <Card>
            <div className="flex flex-col gap-3">
              <div className="flex flex-wrap items-center gap-3">
                <Button
                  variant="secondary"
                  icon="folder"
                  onClick={choose("Dossier de quarantaine (les doublons y seront déplacés, pas supprimés)", setQuarantineDir)}
                >
                  Dossier de quarantaine…
                </Button>
                <ProjectFolderButton role="archives" label="Quarantaine du projet" onPick={setQuarantineDir} />
                <FolderLine value={quarantineDir} empty="aucun dossier de quarantaine" />
              </div>
              {someGroupFullySelected(groups, selected) && (
                <p className="text-sm text-danger">Au moins un exemplaire de chaque groupe doit être conservé. Décochez-en un.</p>
              )}
              <Button
                variant="danger"
                className="self-start"
                icon="triangle-alert"
                disabled={!canQuarantine(groups, selected, quarantineDir, busy)}
                onClick={() => setConfirmingQuarantine(true)}
              >
                Mettre en quarantaine…
              </Button>
            </div>
          </Card>
        </>
      )}
      <Card title="Restaurer une quarantaine">
        <div className="flex flex-col gap-3">
          <p className="text-sm text-soft">
            Choisissez la session et son dossier source d&apos;origine. L&apos;aperçu vérifie chaque empreinte. Les chemins occupés restent intacts.
          </p>
          <div className="flex flex-col gap-1">
            <Button
              variant="secondary"
              className="self-start"
              icon="folder"
              disabled={busy}
              onClick={choose("Session de quarantaine (dossier UUID)", chooseRestoreFolder(setSessionDir))}
            >
              Choisir la session…
            </Button>
            <FolderLine value={sessionDir} empty="Aucune session" />
          </div>
          <div className="flex flex-col gap-1">
            <Button
              variant="secondary"
              className="self-start"
              icon="folder"
              disabled={busy}
              onClick={choose("Dossier source d'origine", chooseRestoreFolder(setRestoreRoot))}
            >
              Choisir le dossier d&apos;origine…
            </Button>
            <FolderLine value={restoreRoot} empty="Aucun dossier source" />
          </div>
          <div className="flex flex-wrap gap-3">
            <Button
              variant="secondary"
              icon="list-checks"
              disabled={busy || sessionDir === "" || restoreRoot === ""}
              onClick={() => void runRestore("preview_quarantine_restore")}
            >
              Vérifier la restauration
            </Button>
            <Button
              icon="refresh-cw"
              disabled={busy || restoreReport === null || readyCount(restoreReport) === 0}
              onClick={() => setConfirmingRestore(true)}
            >
              Restaurer les fichiers vérifiés…
            </Button>
          </div>
          {restoreReport !== null && <RestoreReportView report={restoreReport} />}
        </div>
      </Card>
      {confirmingQuarantine && (
        <ConfirmDialog
          danger
          title="Confirmer la mise en quarantaine"
          message={`${selected.size} fichier(s) vont être déplacés vers le dossier de quarantaine. Ils ne sont pas supprimés et pourront être restaurés à partir du manifeste. Continuer ?`}
          confirmLabel="Mettre en quarantaine"
          onConfirm={() => void quarantine()}
          onCancel={() => setConfirmingQuarantine(false)}
        />
      )}
      {confirmingRestore && (
        <ConfirmDialog
          title="Restaurer les fichiers vérifiés"
          message="Les fichiers vérifiés vont retrouver leur chemin d'origine. Les conflits seront conservés en quarantaine, sans écrasement."
          confirmLabel="Restaurer"
          onConfirm={() => void runRestore("restore_quarantine")}
          onCancel={() => setConfirmingRestore(false)}
        />
      )}
    </div>
  );
}
