import { useEffect, useState } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { callCommand, type CommandResults } from "../../services/bridge";
import { setStudioRestoring } from "../../services/closeGuard";
import { clearDraftCache, flushDrafts } from "../../services/drafts";
import { flushRatings } from "../../services/ratings";
import { pickFolder } from "../../services/ui";
import { Button, Card } from "../../shell/ui";
import type { SettingsPageStatus } from "./settingsStatus";
import { FolderPath } from "../../components/FolderPath";

export type RestorePreview = CommandResults["preview_studio_restore"];

/** The notice that a restore leaves for the page that opens after the reload, shown once. */
export const RESTORED_NOTICE_KEY = "zvkd-restored-studio";
export const ACTIVE_PROJECT_KEY = "zvkd-active-project";

export function restoredNotice(keptIn: string): string {
  return `Restauration vérifiée. État précédent conservé dans ${keptIn}.`;
}

/**
 * The notice kept for this opening of the page; the stored copy is removed once the page is shown,
 * so that the next opening shows nothing.
 */
export function useRestoredNotice(): string {
  const [notice] = useState(() => sessionStorage.getItem(RESTORED_NOTICE_KEY) ?? "");
  useEffect(() => sessionStorage.removeItem(RESTORED_NOTICE_KEY), []);
  return notice;
}

/** The whole studio database saved into a folder, examined, and put back in place of the current one. */
export function StudioBackupSection({ status }: { status: SettingsPageStatus }) {
  const [preview, setPreview] = useState<RestorePreview | null>(null);
  const [confirming, setConfirming] = useState(false);
  const { run } = status;

  const createBackup = async () => {
    const parentDirectory = await pickFolder({ title: "Emplacement de la sauvegarde studio", directory: true });
    if (typeof parentDirectory !== "string") return;
    await run(async () => {
      // What the user typed last belongs in the backup.
      await flushDrafts();
      await flushRatings();
      const made = await callCommand("export_studio_backup", { parentDirectory });
      return `Sauvegarde vérifiée : ${made.directory}`;
    });
  };

  const examineBackup = async () => {
    const directory = await pickFolder({ title: "Dossier studio-backup à examiner", directory: true });
    if (typeof directory !== "string") return;
    await run(async () => {
      setPreview(null);
      setPreview(await callCommand("preview_studio_restore", { directory }));
      return null;
    });
  };

  // On success the whole front end starts again on the restored catalogue; the overlay stays up
  // until the reload.
  const restore = async () => {
    setConfirming(false);
    if (preview === null) return;
    await run(async () => {
      setStudioRestoring(true);
      try {
        await flushDrafts();
        await flushRatings();
        const keptIn = await callCommand("restore_studio_backup", {
          directory: preview.directory,
          expectedSha256: preview.sha256,
        });
        clearDraftCache();
        sessionStorage.setItem(RESTORED_NOTICE_KEY, restoredNotice(keptIn));
        localStorage.removeItem(ACTIVE_PROJECT_KEY);
        window.location.reload();
      } catch (failure) {
        setStudioRestoring(false);
        throw failure;
      }
      return null;
    });
  };

  return (
    <Card title="Sauvegarde et restauration">
      <div className="flex flex-col gap-4">
        <p className="text-sm text-muted">
          La sauvegarde contient les projets, rapports, notes, brouillons, paramètres et journaux de récupération. Les
          photographies et vidéos externes ne sont pas incluses. Les empreintes et l'intégrité SQLite sont vérifiées
          avant restauration.
        </p>
        <div className="flex flex-wrap gap-3">
          <Button onClick={() => void createBackup()}>Créer une sauvegarde…</Button>
          <Button variant="secondary" onClick={() => void examineBackup()}>
            Examiner une sauvegarde…
          </Button>
        </div>
        {preview !== null && (
          <div className="flex flex-col items-start gap-2 rounded-md border border-line-2 px-4 py-3 text-sm">
            <p>Sauvegarde du {preview.createdAt}</p>
            <p>
              {preview.projects} projet(s), {preview.drafts} brouillon(s), {preview.journals} journal(aux). Schéma{" "}
              {preview.schemaVersion}.
            </p>
            <FolderPath path={preview.directory} className="block max-w-full font-mono text-xs" />
            <Button variant="danger" onClick={() => setConfirming(true)}>
              Restaurer cette sauvegarde…
            </Button>
          </div>
        )}
      </div>
      {confirming && (
        <ConfirmDialog
          danger
          title="Remplacer les données studio ?"
          message="Les projets, rapports, notes et brouillons actuels seront remplacés. Une copie de récupération sera créée avant le remplacement. Les médias externes restent à leur emplacement."
          confirmLabel="Restaurer les données"
          onConfirm={() => void restore()}
          onCancel={() => setConfirming(false)}
        />
      )}
    </Card>
  );
}
