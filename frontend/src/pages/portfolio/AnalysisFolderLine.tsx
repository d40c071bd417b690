import type { ProgressPayload } from "../../services/bridge";
import { Button, Card, Truncated } from "../../shell/ui";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";
import { ProgressBar } from "../../components/ProgressBar";

interface AnalysisFolderLineProps {
  folder: string;
  busy: boolean;
  progress: ProgressPayload | null;
  analyseLabel: string;
  onChooseFolder: () => void;
  onProjectFolder: (folder: string) => void;
  onAnalyse: () => void;
}

/** The folder to analyse, how to choose it, the analysis button and, while it runs, its progress. */
export function AnalysisFolderLine(props: AnalysisFolderLineProps) {
  const { folder, busy, progress, analyseLabel, onChooseFolder, onProjectFolder, onAnalyse } = props;
  return (
    <Card>
      <div className="flex flex-col gap-3">
        <FolderChoiceRow
          folder={folder}
          chooseLabel="Choisir un dossier…"
          onChooseFolder={onChooseFolder}
          projectRole="rushPhoto"
          projectLabel="Photos du projet"
          onProjectFolder={onProjectFolder}
        >
          <Button icon="sparkles" disabled={folder === "" || busy} onClick={onAnalyse}>
            {busy ? "Analyse…" : analyseLabel}
          </Button>
        </FolderChoiceRow>
        {busy && progress !== null && progress.total > 0 && <AnalysisProgress progress={progress} />}
      </div>
    </Card>
  );
}

function AnalysisProgress({ progress }: { progress: ProgressPayload }) {
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex items-center justify-between gap-3 text-xs">
        <Truncated className="text-soft" text={progress.currentName} />
        <span className="shrink-0 font-mono text-muted">
          {progress.done}/{progress.total}
        </span>
      </div>
      <ProgressBar label="Progression de l'analyse" done={progress.done} total={progress.total} />
    </div>
  );
}
