import type { ReactNode } from "react";
import type { ProjectFolderRole } from "../services/activeProject";
import { Button } from "../shell/ui";
import { FolderPath } from "./FolderPath";
import { ProjectFolderButton } from "./ProjectFolderButton";

interface FolderChoiceRowProps {
  folder: string;
  chooseLabel: string;
  onChooseFolder: () => void;
  /** The folder of the active project's tree offered beside the dialog, and its button's label. */
  projectRole: ProjectFolderRole;
  projectLabel: string;
  onProjectFolder: (folder: string) => void;
  /** Both ways of choosing are closed, as while the folder is being read. */
  disabled?: boolean;
  /** Said after the folder's path. */
  folderNote?: ReactNode;
  /** What the tool does with the folder: its buttons, at the end of the row. */
  children?: ReactNode;
}

/** A tool's folder: the dialog, the active project's folder, the path chosen, then the tool's action. */
export function FolderChoiceRow(props: FolderChoiceRowProps) {
  const {
    folder,
    chooseLabel,
    onChooseFolder,
    projectRole,
    projectLabel,
    onProjectFolder,
    disabled = false,
    folderNote,
    children,
  } = props;
  return (
    <div className="flex flex-wrap items-center gap-3">
      <Button variant="secondary" icon="folder" disabled={disabled} onClick={onChooseFolder}>
        {chooseLabel}
      </Button>
      <ProjectFolderButton role={projectRole} label={projectLabel} disabled={disabled} onPick={onProjectFolder} />
      {/* Room for a folder's name on a line: when the buttons leave less, the path takes a line of its own. */}
      <span className="min-w-0 flex-1 basis-64 font-mono text-xs text-soft select-text">
        {folder !== "" ? <FolderPath path={folder} /> : "aucun dossier"}
        {folderNote}
      </span>
      {children}
    </div>
  );
}
