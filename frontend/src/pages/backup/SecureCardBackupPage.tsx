import { useCallback, useEffect } from "react";
import { forgetPendingLaunch, progressSubscriber, type ProgressPayload } from "../../services/bridge";
import { useFolderChoice } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { Button } from "../../shell/ui";
import { PageLayout } from "../../components/PageLayout";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { BackupProgress } from "./BackupProgress";
import { BackupSummaryPanel } from "./BackupSummaryPanel";
import {
  backupFailureText,
  canLaunch,
  destinationList,
  readBackupSummary,
  type BackupSummary,
  type RemovableVolume,
} from "./backupModel";
import { DestinationsSection } from "./DestinationsSection";
import { useBackupField } from "./pageState";
import { backupArguments, backupLaunchKey, BACKUP_COMMAND, findBackupToResume } from "./resumeBackup";
import { SourceSection } from "./SourceSection";

const subscribeBackupProgress = progressSubscriber("backup://progress");

/** Copies a memory card (or any folder) to one or two destinations, each copy verified by SHA-256. */
export function SecureCardBackupPage() {
  const [volumes, setVolumes] = useBackupField<RemovableVolume[]>("volumes", []);
  const loadingVols = useBackupField("loadingVols", false);
  const [source, setSource] = useBackupField("source", "");
  const [dest1, setDest1] = useBackupField("dest1", "");
  const [dest2, setDest2] = useBackupField("dest2", "");
  const [report, setReport] = useBackupField<BackupSummary | null>("report", null);
  const volumeList = useCommand("list_removable_volumes", { busy: loadingVols });
  // Busy and progress live in the page state: the backup goes on once the page is left, and its
  // summary is there when the user comes back.
  const backup = useCommand(BACKUP_COMMAND, {
    busy: useBackupField("busy", false),
    progress: useBackupField<ProgressPayload | null>("progress", null),
    progressEvents: subscribeBackupProgress,
    failureText: backupFailureText,
  });
  const { busy, progress } = backup;
  const { chooseFolder } = useFolderChoice();

  const { run: runVolumeList } = volumeList;
  const listVolumes = useCallback(() => {
    void runVolumeList({}, { onSuccess: (listed) => setVolumes(listed) });
  }, [runVolumeList, setVolumes]);

  const { run: runBackupCommand } = backup;
  const runBackup = useCallback(
    (from: string, destinations: string[]) =>
      runBackupCommand(backupArguments({ source: from, destinations }), {
        onStart: () => setReport(null),
        onSuccess: (received) => setReport(readBackupSummary(received)),
      }),
    [runBackupCommand, setReport],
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
        setReport(readBackupSummary(found.summary));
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

  const choose = (title: string, apply: (folder: string) => void) => () => chooseFolder(title, apply);

  return (
    <PageLayout
      width="4xl"
      eyebrow="Sécurité & organisation"
      title="Sauvegarde Carte Sécurisée"
      subtitle="Copie une carte vers deux destinations avec vérification par empreinte SHA-256. La carte est lue seulement — jamais modifiée."
    >
      <SourceSection
        volumes={volumes}
        loadingVolumes={volumeList.busy}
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
    </PageLayout>
  );
}
