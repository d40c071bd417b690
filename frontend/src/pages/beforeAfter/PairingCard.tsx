import type { ReactNode } from "react";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { Button, Card } from "../../shell/ui";

interface FolderFieldProps {
  value: string;
  announced: string;
  placeholder: string;
  button: string;
  disabled: boolean;
  onChoose: () => void;
  children?: ReactNode;
}

/** One side's folder: its path, read only, and the button that chooses it. */
function FolderField({ value, announced, placeholder, button, disabled, onChoose, children }: FolderFieldProps) {
  return (
    <div className="flex flex-wrap items-center gap-3">
      <input
        readOnly
        value={value}
        aria-label={announced}
        placeholder={placeholder}
        className="min-w-0 flex-1 rounded-md border border-line bg-transparent px-3 py-1.5 font-mono text-xs"
      />
      <Button variant="secondary" icon="folder" disabled={disabled} onClick={onChoose}>
        {button}
      </Button>
      {children}
    </div>
  );
}

interface PairingCardProps {
  before: string;
  after: string;
  /** An export, a pairing or a preview runs. */
  locked: boolean;
  planning: boolean;
  onChooseBefore: () => void;
  onProjectBefore: (folder: string) => void;
  onChooseAfter: () => void;
  onPair: () => void;
}

/** The two folders to pair, originals and retouches, and the pairing's button. */
export function PairingCard({
  before,
  after,
  locked,
  planning,
  onChooseBefore,
  onProjectBefore,
  onChooseAfter,
  onPair,
}: PairingCardProps) {
  return (
    <Card>
      <div className="flex flex-col gap-3">
        <FolderField
          value={before}
          announced="Dossier des originaux avant retouche"
          placeholder="dossier AVANT (originaux)"
          button="Avant…"
          disabled={locked}
          onChoose={onChooseBefore}
        >
          <ProjectFolderButton role="rushPhoto" label="Photos du projet" disabled={locked} onPick={onProjectBefore} />
        </FolderField>
        <FolderField
          value={after}
          announced="Dossier des photos après retouche"
          placeholder="dossier APRÈS (retouchés)"
          button="Après…"
          disabled={locked}
          onChoose={onChooseAfter}
        />
        <div>
          <Button icon="sparkles" disabled={before === "" || after === "" || locked} onClick={onPair}>
            {planning ? "Association…" : "Associer les paires"}
          </Button>
        </div>
      </div>
    </Card>
  );
}
