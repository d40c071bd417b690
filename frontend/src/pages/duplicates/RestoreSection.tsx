import { PaginatedItems } from "../../services/ReportView";
import { Button, Card } from "../../shell/ui";
import { FolderPath } from "../../components/FolderPath";
import { readyCount, restoreLine, restoreStatusLabel, type RestoreReport } from "./duplicatesModel";
import { FolderLine } from "./FolderLine";

function RestoreReportView({ report }: { report: RestoreReport }) {
  return (
    <div aria-live="polite" className="flex flex-col gap-2">
      {report.incompleteJournal && (
        <p className="text-sm text-warn">
          Journal interrompu : seules les intentions enregistrées intégralement sont récupérées.
        </p>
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
              <span className="text-ink">{restoreStatusLabel(item.status)}</span>
            </p>
            {item.error !== null && <p className="text-xs text-warn">{item.error}</p>}
          </div>
        )}
      />
    </div>
  );
}

interface RestoreSectionProps {
  sessionDir: string;
  onChooseSession: () => void;
  restoreRoot: string;
  onChooseRoot: () => void;
  busy: boolean;
  restoreReport: RestoreReport | null;
  onPreview: () => void;
  onRestore: () => void;
}

/** A quarantine session put back: checked first, then restored on confirmation. */
export function RestoreSection({
  sessionDir,
  onChooseSession,
  restoreRoot,
  onChooseRoot,
  busy,
  restoreReport,
  onPreview,
  onRestore,
}: RestoreSectionProps) {
  return (
    <Card title="Restaurer une quarantaine">
      <div className="flex flex-col gap-3">
        <p className="text-sm text-soft">
          Choisissez la session et son dossier source d&apos;origine. L&apos;aperçu vérifie chaque empreinte. Les
          chemins occupés restent intacts.
        </p>
        <div className="flex flex-col gap-1">
          <Button variant="secondary" className="self-start" icon="folder" disabled={busy} onClick={onChooseSession}>
            Choisir la session…
          </Button>
          <FolderLine value={sessionDir} empty="Aucune session" />
        </div>
        <div className="flex flex-col gap-1">
          <Button variant="secondary" className="self-start" icon="folder" disabled={busy} onClick={onChooseRoot}>
            Choisir le dossier d&apos;origine…
          </Button>
          <FolderLine value={restoreRoot} empty="Aucun dossier source" />
        </div>
        <div className="flex flex-wrap gap-3">
          <Button
            variant="secondary"
            icon="list-checks"
            disabled={busy || sessionDir === "" || restoreRoot === ""}
            onClick={onPreview}
          >
            Vérifier la restauration
          </Button>
          <Button
            icon="refresh-cw"
            disabled={busy || restoreReport === null || readyCount(restoreReport) === 0}
            onClick={onRestore}
          >
            Restaurer les fichiers vérifiés…
          </Button>
        </div>
        {restoreReport !== null && <RestoreReportView report={restoreReport} />}
      </div>
    </Card>
  );
}
