import { PaginatedItems } from "../../services/ReportView";
import { formatBytes } from "../../shell/format";
import { Badge, Button, Card } from "../../shell/ui";
import { FolderPath } from "../../components/FolderPath";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { canQuarantine, selectionBadge, someGroupFullySelected, type DuplicateGroup } from "./duplicatesModel";
import { FolderLine } from "./FolderLine";

function GroupBlock({
  group,
  selected,
  onToggle,
}: {
  group: DuplicateGroup;
  selected: ReadonlySet<string>;
  onToggle: (file: string) => void;
}) {
  return (
    <div className="flex flex-col gap-1 rounded-md border border-line p-3">
      <div className="flex items-center justify-between gap-3 text-sm">
        <span className="text-ink">{`${group.count} exemplaires · ${formatBytes(group.sizeBytes)} chacun`}</span>
        <span className="font-mono text-xs text-muted">{`…${group.checksum.slice(-12)}`}</span>
      </div>
      <PaginatedItems
        items={group.files}
        label="Fichiers"
        itemKey={(file) => file}
        renderItem={(file, index) => {
          const chosen = selected.has(file);
          return (
            <label className="flex cursor-pointer items-center gap-2 py-0.5 text-sm">
              <input
                type="checkbox"
                checked={chosen}
                onChange={() => onToggle(file)}
                className="accent-(--color-accent)"
              />
              <FolderPath path={file} className={`min-w-0 font-mono text-xs ${chosen ? "text-warn" : "text-soft"}`} />
              {index === 0 && !chosen && <Badge tone="success">conservé</Badge>}
            </label>
          );
        }}
      />
    </div>
  );
}

interface QuarantineChoiceProps {
  groups: DuplicateGroup[];
  selected: ReadonlySet<string>;
  onToggle: (file: string) => void;
  quarantineDir: string;
  onChooseQuarantineDir: () => void;
  onProjectQuarantineDir: (folder: string) => void;
  busy: boolean;
  onQuarantine: () => void;
}

/** The groups found, the copies ticked for the quarantine, and where they go. */
export function QuarantineChoice(props: QuarantineChoiceProps) {
  const {
    groups,
    selected,
    onToggle,
    quarantineDir,
    onChooseQuarantineDir,
    onProjectQuarantineDir,
    busy,
    onQuarantine,
  } = props;
  return (
    <>
      <Card
        title={
          <span className="flex flex-wrap items-center gap-2">
            <span>{`${groups.length} groupe(s) — cochez les exemplaires à mettre en quarantaine`}</span>
            <Badge tone={selected.size > 0 ? "warning" : "neutral"}>{selectionBadge(groups, selected)}</Badge>
          </span>
        }
      >
        <div className="flex max-h-[32rem] flex-col gap-3 overflow-auto">
          <PaginatedItems
            items={groups}
            label="Fichiers"
            itemKey={(group) => group.checksum}
            renderItem={(group) => <GroupBlock group={group} selected={selected} onToggle={onToggle} />}
          />
        </div>
      </Card>
      <Card>
        <div className="flex flex-col gap-3">
          <div className="flex flex-wrap items-center gap-3">
            <Button variant="secondary" icon="folder" onClick={onChooseQuarantineDir}>
              Dossier de quarantaine…
            </Button>
            <ProjectFolderButton role="archives" label="Quarantaine du projet" onPick={onProjectQuarantineDir} />
            <FolderLine value={quarantineDir} empty="aucun dossier de quarantaine" />
          </div>
          {someGroupFullySelected(groups, selected) && (
            <p className="text-sm text-danger">
              Au moins un exemplaire de chaque groupe doit être conservé. Décochez-en un.
            </p>
          )}
          <Button
            variant="danger"
            className="self-start"
            icon="triangle-alert"
            disabled={!canQuarantine(groups, selected, quarantineDir, busy)}
            onClick={onQuarantine}
          >
            Mettre en quarantaine…
          </Button>
        </div>
      </Card>
    </>
  );
}
