import { TextWithPaths } from "../../components/FolderPath";
import { PageLayout } from "../../components/PageLayout";
import { useSettingsPageStatus } from "./settingsStatus";
import { StudioBackupSection, useRestoredNotice } from "./StudioBackupSection";
import { StudioSettingsSection } from "./StudioSettingsSection";
import { UpdateSection } from "./UpdateSection";

/**
 * What belongs to the studio rather than to a project. The sections inside the fieldset share the
 * page's status: one action at a time, all their fields and buttons disabled while it runs; a section
 * below it runs on its own flags. Each section is one line here.
 */
export function SettingsPage() {
  const status = useSettingsPageStatus(useRestoredNotice());
  return (
    <PageLayout
      width="56rem"
      eyebrow="Studio"
      title="Paramètres studio"
      subtitle="Identité, dossiers de travail, sauvegarde locale des données et mises à jour."
    >
      <StatusBoxes error={status.error} notice={status.notice} />
      <fieldset disabled={status.busy} className="flex min-w-0 flex-col gap-5">
        <StudioSettingsSection status={status} />
        <StudioBackupSection status={status} />
      </fieldset>
      <UpdateSection />
    </PageLayout>
  );
}

function StatusBoxes({ error, notice }: { error: string; notice: string }) {
  return (
    <>
      {error !== "" && (
        <p role="alert" className="rounded-md border tone-danger px-4 py-3 text-sm break-words">
          <TextWithPaths text={error} />
        </p>
      )}
      {notice !== "" && (
        <p role="status" className="rounded-md border tone-safe px-4 py-3 text-sm break-words">
          <TextWithPaths text={notice} />
        </p>
      )}
    </>
  );
}
