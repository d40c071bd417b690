import { projectFolder, useActiveProject, type ProjectFolderRole } from "../services/activeProject";
import { Button } from "../shell/ui";

interface ProjectFolderButtonProps {
  role: ProjectFolderRole;
  onPick: (folder: string) => void;
  label?: string;
  disabled?: boolean;
}

/** Gives a folder of the active project's tree; drawn only when that project has a folder. */
export function ProjectFolderButton({
  role,
  onPick,
  label = "Dossier du projet",
  disabled = false,
}: ProjectFolderButtonProps) {
  const { active } = useActiveProject();
  // An older record may carry null for a project without a folder: nothing to offer either.
  if (!active?.mainFolder) return null;
  const mainFolder = active.mainFolder;
  return (
    <Button
      variant="secondary"
      icon="folder-kanban"
      title={`${active.coupleName} — ${label}`}
      disabled={disabled}
      onClick={() => onPick(projectFolder(mainFolder, role))}
    >
      {label}
    </Button>
  );
}
