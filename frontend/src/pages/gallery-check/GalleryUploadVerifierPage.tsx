import { PaginatedItems } from "../../services/ReportView";
import { useFolderChoice } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { formatBytes } from "../../shell/format";
import { Badge, Button, Card, Truncated } from "../../shell/ui";
import { ScoreRing } from "../../components/ScoreRing";
import { splitIssues, type GalleryCheckSummary, type GalleryIssue } from "./galleryCheckModel";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";
import { PageLayout } from "../../components/PageLayout";
import { useGalleryCheckField } from "./pageState";

/** Checks a client gallery folder file by file before it is uploaded. Only reads. */
export function GalleryUploadVerifierPage() {
  const [folder, setFolder] = useGalleryCheckField("folder", "");
  const [report, setReport] = useGalleryCheckField<GalleryCheckSummary | null>("report", null);
  const verification = useCommand("verify_gallery", { busy: useGalleryCheckField("busy", false) });
  const { busy } = verification;
  const { chooseFolder: askFolder } = useFolderChoice();

  const takeFolder = (chosen: string) => {
    setFolder(chosen);
    setReport(null);
  };
  const chooseFolder = () => askFolder("Dossier galerie à vérifier", takeFolder);
  const check = () => verification.run({ projectId: null, folder }, { onSuccess: (received) => setReport(received) });

  return (
    <PageLayout
      width="5xl"
      eyebrow="Livraison"
      title="Vérificateur d'Envoi Galerie"
      subtitle="Contrôle les fichiers avant upload vers une galerie client : formats, poids, images corrompues, résolution, noms. Lecture seule."
    >
      <Card>
        <FolderChoiceRow
          folder={folder}
          chooseLabel="Choisir le dossier galerie…"
          onChooseFolder={chooseFolder}
          projectRole="gallery"
          projectLabel="Galerie du projet"
          onProjectFolder={takeFolder}
        >
          <Button icon="sparkles" disabled={folder === "" || busy} onClick={() => void check()}>
            {busy ? "Analyse…" : "Vérifier la galerie"}
          </Button>
        </FolderChoiceRow>
      </Card>
      {report !== null && <GalleryCheckView report={report} />}
    </PageLayout>
  );
}

function GalleryCheckView({ report }: { report: GalleryCheckSummary }) {
  const { errors, warnings } = splitIssues(report.issues);
  return (
    <>
      <Card>
        <div className="flex flex-wrap items-center gap-5">
          <ScoreRing score={report.score} />
          <div className="flex flex-1 flex-col gap-3">
            <div className="flex items-center gap-3">
              <p className="font-medium text-ink">Score de préparation</p>
              {report.ready ? (
                <Badge tone="success">Prêt à livrer</Badge>
              ) : (
                <Badge tone="danger">Corrections requises</Badge>
              )}
            </div>
            <div className="flex flex-wrap gap-6 text-sm">
              <Figure value={report.totalFiles} label="fichiers" colour="text-ink" />
              <Figure value={report.cleanFiles} label="propres" colour="text-safe" />
              <Figure value={report.errors} label="erreurs" colour="text-danger" />
              <Figure value={report.warnings} label="alertes" colour="text-warn" />
            </div>
            <p className="text-xs text-muted">{formatBytes(report.totalBytes)} au total.</p>
          </div>
        </div>
      </Card>
      {errors.length > 0 && (
        <IssuePanel
          title="Erreurs bloquantes — à corriger avant l'envoi"
          issues={errors}
          mark="✕"
          colour="text-danger"
        />
      )}
      {warnings.length > 0 && (
        <IssuePanel title="Avertissements — recommandés" issues={warnings} mark="!" colour="text-warn" />
      )}
      {report.issues.length === 0 && (
        <Card>
          <p className="text-sm text-safe">Aucun problème détecté : la galerie est prête à être envoyée.</p>
        </Card>
      )}
      <p className="text-xs text-muted">Rapport enregistré dans l'historique du studio.</p>
    </>
  );
}

function Figure({ value, label, colour }: { value: number; label: string; colour: string }) {
  return (
    <p className="flex flex-col">
      <span className={`font-mono text-lg ${colour}`}>{value}</span>
      <span className="text-xs text-muted">{label}</span>
    </p>
  );
}

interface IssuePanelProps {
  title: string;
  issues: GalleryIssue[];
  mark: string;
  colour: string;
}

function IssuePanel({ title, issues, mark, colour }: IssuePanelProps) {
  return (
    <Card title={title}>
      <div className="max-h-96 overflow-y-auto pr-1">
        <PaginatedItems
          items={issues}
          label="Fichiers"
          renderItem={(issue) => (
            <div className="flex items-start gap-3 py-1.5 text-sm">
              <span aria-hidden="true" className={`w-4 shrink-0 font-bold ${colour}`}>
                {mark}
              </span>
              <div className="min-w-0 flex-1">
                <Truncated className="font-mono text-xs text-soft" text={issue.file} />
                <p className="text-xs text-muted">{issue.message}</p>
              </div>
            </div>
          )}
        />
      </div>
    </Card>
  );
}
