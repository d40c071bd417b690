import { useCallback, useEffect } from "react";
import { callCommand, forgetPendingLaunch, progressSubscriber, useProgressEvents, type ProgressPayload } from "../../services/bridge";
import { usePageState } from "../../services/store";
import { errorText, pickFolder, useToast } from "../../services/ui";
import { Button, PageHeader } from "../../shell/ui";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { BackupProgress } from "./BackupProgress";
import { BackupSummaryPanel } from "./BackupSummaryPanel";
import { backupFailureText, canLaunch, destinationList, readBackupSummary, type BackupSummary, type RemovableVolume } from "./backupModel";
import { DestinationsSection } from "./DestinationsSection";
import { backupArguments, backupLaunchKey, BACKUP_COMMAND, findBackupToResume } from "./resumeBackup";
import { SourceSection } from "./SourceSection";

const subscribeBackupProgress = progressSubscriber("backup://progress");
const EMPTY_PROGRESS: ProgressPayload = { done: 0, total: 0, currentName: "" };

async function chooseFolder(title: string): Promise<string | null> {
  const chosen = await pickFolder({ title, directory: true });
  return typeof chosen === "string" ? chosen : null;
}

/** Copies a memory card (or any folder) to one or two destinations, each copy verified by SHA-256. */
export function SecureCardBackupPage() {
  const { toast, error: showError } = useToast();
  const [volumes, setVolumes] = usePageState<RemovableVolume[]>("SecureCardBackupPage.volumes", []);
  const [loadingVols, setLoadingVols] = usePageState("SecureCardBackupPage.loadingVols", false);
  const [source, setSource] = usePageState("SecureCardBackupPage.source", "");
  const [dest1, setDest1] = usePageState("SecureCardBackupPage.dest1", "");
  const [dest2, setDest2] = usePageState("SecureCardBackupPage.dest2", "");
  const [busy, setBusy] = usePageState("SecureCardBackupPage.busy", false);
  const [progress, setProgress] = usePageState<ProgressPayload | null>("SecureCardBackupPage.progress", null);
  const [report, setReport] = usePageState<BackupSummary | null>("SecureCardBackupPage.report", null);

  useProgressEvents(subscribeBackupProgress, setProgress, (failure) =>
    toast({ tone: "danger", title: "Progression indisponible", message: errorText(failure) }),
  );

  const listVolumes = useCallback(() => {
    setLoadingVols(true);
    (callCommand("list_removable_volumes") as Promise<RemovableVolume[]>)
      .then(setVolumes, (failure: unknown) => showError("Erreur", errorText(failure)))
      .finally(() => setLoadingVols(false));
  }, [setLoadingVols, setVolumes, showError]);

  // The setters write to the store even once the page is left: the backup goes on, and its
  // summary is there when the user comes back.
  const runBackup = useCallback(
    async (from: string, destinations: string[]) => {
      setBusy(true);
      setReport(null);
      setProgress(EMPTY_PROGRESS);
      try {
        const received = await (callCommand(BACKUP_COMMAND, backupArguments({ source: from, destinations })) as Promise<BackupSummary>);
        setReport(readBackupSummary(received));
      } catch (failure) {
        showError("Erreur", backupFailureText(failure));
      } finally {
        setBusy(false);
        setProgress(null);
      }
    },
    [setBusy, setProgress, setReport, showError],
  );

  useEffect(listVolumes, [listVolumes]);

  // After a reload the store is empty but the core may still be copying: follow that same
  // operation again, or show the result it stored meanwhile, rather than an idle page.
  useEffect(() => {
    if (busy) return;
    let shown = true;
    findBackupToResume().then(
      (found) => {
        if (!found || !shown) return;
        const { launch } = found;
        setSource(launch.source);
        setDest1(launch.destinations[0] ?? "");
        setDest2(launch.destinations[1] ?? "");
        if (found.kind === "running") {
          void runBackup(launch.source, launch.destinations);
          return;
        }
        setReport(readBackupSummary(found.summary as BackupSummary));
        forgetPendingLaunch(backupLaunchKey(launch));
      },
      () => undefined,
    );
    return () => {
      shown = false;
    };
    // Once per visit, on the flag as the page found it: later changes are its own launches.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- deliberately run on arrival only
  }, []);

  const choose = (title: string, apply: (folder: string) => void) => () => {
    chooseFolder(title).then(
      (folder) => folder !== null && apply(folder),
      (failure: unknown) => showError("Erreur", errorText(failure)),
    );
  };

  return (
    <div className="flex w-full max-w-4xl flex-col gap-5">
      <PageHeader
        eyebrow="Sécurité & organisation"
        title="Sauvegarde Carte Sécurisée"
        subtitle="Copie une carte vers deux destinations avec vérification par empreinte SHA-256. La carte est lue seulement — jamais modifiée."
      />
      <SourceSection
        volumes={volumes}
        loadingVolumes={loadingVols}
        source={source}
        onRefresh={listVolumes}
        onSelect={setSource}
        onChooseFolder={choose("Choisir la carte / le dossier source", setSource)}
      />
      <DestinationsSection
        main={dest1}
        safety={dest2}
        onChooseMain={choose("Destination principale", setDest1)}
        onChooseSafety={choose("Destination sécurité", setDest2)}
        projectFolderButton={<ProjectFolderButton role="rushPhoto" label="Rushs du projet" onPick={setDest1} />}
      />
      {report === null && (
        <Button
          className="self-start"
          icon="hard-drive"
          disabled={!canLaunch(source, dest1, dest2, busy)}
          onClick={() => void runBackup(source, destinationList(dest1, dest2))}
        >
          {busy ? "Sauvegarde en cours…" : "Lancer la sauvegarde vérifiée"}
        </Button>
      )}
      {busy && progress !== null && <BackupProgress progress={progress} />}
      {report !== null && (
        <>
          <BackupSummaryPanel summary={report} />
          <Button variant="secondary" className="self-start" disabled={busy} onClick={() => setReport(null)}>
            Préparer une autre sauvegarde
          </Button>
        </>
      )}
    </div>
  );
}
