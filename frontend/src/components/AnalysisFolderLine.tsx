import type { ProgressPayload } from "../services/bridge";
import { Button, Card } from "../shell/ui";
import { FolderChoiceRow } from "./FolderChoiceRow";
import { NamedProgress } from "./ProgressBar";

interface AnalysisFolderLineProps {
  folder: string;
  busy: boolean;
  progress: ProgressPayload | null;
  analyseLabel: string;
  /** The analysis may not start yet (its work is not loaded), though none runs: the label stays. */
  disabled?: boolean;
  onChooseFolder: () => void;
  onProjectFolder: (folder: string) => void;
  onAnalyse: () => void;
}

/** The folder to analyse, how to choose it, the analysis button and, while it runs, its progress. */
export function AnalysisFolderLine(props: AnalysisFolderLineProps) {
  const { folder, busy, progress, analyseLabel, disabled = false, onChooseFolder, onProjectFolder, onAnalyse } = props;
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
          <Button icon="sparkles" disabled={folder === "" || busy || disabled} onClick={onAnalyse}>
            {busy ? "Analyse…" : analyseLabel}
          </Button>
        </FolderChoiceRow>
        {busy && progress !== null && progress.total > 0 && (
          <NamedProgress progress={progress} label="Progression de l'analyse" />
        )}
      </div>
    </Card>
  );
}
