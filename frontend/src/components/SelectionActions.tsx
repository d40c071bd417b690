import { Badge, Button } from "../shell/ui";
import { selectionBadge } from "../services/pictureSelection";
import { ProjectFolderButton } from "./ProjectFolderButton";

interface SelectionActionsProps {
  count: number;
  exportLabel: string;
  onExportToProject: (folder: string) => void;
  onChooseAndExport: () => void;
}

/** The selection count and the two exports: to the project (only with a selection) and to a folder. */
export function SelectionActions({ count, exportLabel, onExportToProject, onChooseAndExport }: SelectionActionsProps) {
  const badge = selectionBadge(count);
  return (
    <div className="flex flex-wrap items-center gap-2.5">
      <Badge tone={badge.tone}>{badge.text}</Badge>
      {count > 0 && <ProjectFolderButton role="selectionPortfolio" label="Vers le projet" onPick={onExportToProject} />}
      <Button variant="secondary" icon="send" disabled={count === 0} onClick={onChooseAndExport}>
        {exportLabel}
      </Button>
    </div>
  );
}
