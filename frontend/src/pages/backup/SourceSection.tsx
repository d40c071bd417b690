import { Button, Card, Truncated } from "../../shell/ui";
import { volumeSpaceText, type RemovableVolume } from "./backupModel";
import { FolderPath } from "../../components/FolderPath";

interface SourceSectionProps {
  volumes: RemovableVolume[];
  loadingVolumes: boolean;
  source: string;
  onRefresh: () => void;
  onSelect: (path: string) => void;
  onChooseFolder: () => void;
}

function VolumeRow({ volume, checked, onSelect }: { volume: RemovableVolume; checked: boolean; onSelect: () => void }) {
  const look = checked ? "border-accent/60 bg-accent/10" : "border-line hover-surface";
  return (
    <label
      className={`flex cursor-pointer items-center gap-3 rounded-md border px-3 py-2 text-sm transition-colors ${look}`}
    >
      <input
        type="radio"
        name="backup-source-volume"
        checked={checked}
        onChange={onSelect}
        className="accent-(--color-accent)"
      />
      <span className="font-mono text-ink">{volume.path}</span>
      <Truncated className="text-soft" text={volume.label} />
      <span className="ml-auto shrink-0 font-mono text-xs text-muted">{volumeSpaceText(volume)}</span>
    </label>
  );
}

/** The card to copy: a detected removable volume, or any folder. */
export function SourceSection({
  volumes,
  loadingVolumes,
  source,
  onRefresh,
  onSelect,
  onChooseFolder,
}: SourceSectionProps) {
  return (
    <Card title="1. Carte source">
      <div className="flex flex-col gap-3">
        <div className="flex items-center justify-between gap-3">
          <p className="text-sm text-soft">Cartes amovibles détectées</p>
          <Button variant="ghost" icon="refresh-cw" onClick={onRefresh} disabled={loadingVolumes}>
            {loadingVolumes ? "Recherche…" : "Actualiser"}
          </Button>
        </div>
        {volumes.length === 0 ? (
          <p className="text-sm text-muted">
            Aucune carte amovible détectée. Vous pouvez aussi choisir un dossier manuellement.
          </p>
        ) : (
          <div role="radiogroup" aria-label="Cartes amovibles détectées" className="flex flex-col gap-2">
            {volumes.map((volume) => (
              <VolumeRow
                key={volume.path}
                volume={volume}
                checked={source === volume.path}
                onSelect={() => onSelect(volume.path)}
              />
            ))}
          </div>
        )}
        <div className="flex flex-wrap items-center gap-3">
          <Button variant="secondary" icon="folder" onClick={onChooseFolder}>
            Choisir un dossier…
          </Button>
          {source !== "" ? (
            <FolderPath path={source} className="min-w-0 font-mono text-xs text-soft select-text" />
          ) : (
            <span className="font-mono text-xs text-soft">aucune source</span>
          )}
        </div>
      </div>
    </Card>
  );
}
