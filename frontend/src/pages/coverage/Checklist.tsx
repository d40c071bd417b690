import { ScoreRing } from "../../components/ScoreRing";
import { Badge, Button, Card } from "../../shell/ui";
import type { ThumbnailMap } from "./coverageCommands";
import {
  coveragePercent,
  momentStatus,
  nextStatus,
  STATUS_LOOK,
  suggestedPictures,
  type FolderImage,
  type Moment,
  type MomentStatus,
} from "./coverageModel";

const SUGGESTIONS_SHOWN = 8;

interface ChecklistProps {
  images: readonly FolderImage[];
  items: readonly Moment[];
  override: Readonly<Record<string, MomentStatus>>;
  thumbs: ThumbnailMap;
  onStatus: (label: string, status: MomentStatus) => void;
  onAdd: () => void;
  onRemove: (label: string) => void;
}

/** The moments expected of the day, each with its status and the pictures its name suggests. */
export function Checklist({ images, items, override, thumbs, onStatus, onAdd, onRemove }: ChecklistProps) {
  const rows = items.map((item) => {
    const suggestions = suggestedPictures(images, item);
    return { item, suggestions, status: momentStatus(item, override, suggestions.length) };
  });
  const statuses = rows.map((row) => row.status);
  const count = (status: MomentStatus) => statuses.filter((candidate) => candidate === status).length;
  const missing = rows.filter((row) => row.status === "missing").map((row) => row.item.label);
  const percent = coveragePercent(statuses);
  return (
    <>
      <Card>
        <div className="flex flex-wrap items-center gap-4">
          <ScoreRing score={percent} />
          <div className="flex min-w-0 flex-1 flex-col gap-2 text-sm">
            <p className="font-semibold text-ink">Couverture : {percent}%</p>
            <div className="flex flex-wrap gap-2">
              <Badge tone="success">{count("detected")} détecté(s)</Badge>
              <Badge tone="warning">{count("to_verify")} à vérifier</Badge>
              <Badge tone="danger">{count("missing")} manquant(s)</Badge>
            </div>
            {missing.length > 0 && <p className="text-xs text-danger">Manque : {missing.join(", ")}</p>}
          </div>
          <Button variant="secondary" onClick={onAdd}>
            + Moment
          </Button>
        </div>
      </Card>
      <Card>
        <ul className="flex flex-col gap-3">
          {rows.map(({ item, suggestions, status }) => (
            <MomentRow
              key={item.label}
              moment={item}
              status={status}
              suggestions={suggestions}
              thumbs={thumbs}
              onNext={() => onStatus(item.label, nextStatus(status))}
              onRemove={() => onRemove(item.label)}
            />
          ))}
        </ul>
        <p className="mt-3 text-xs text-muted">
          La pré-détection repose sur le nom des fichiers ; la validation reste humaine. Une reconnaissance de scène par
          IA pourra l'enrichir.
        </p>
      </Card>
    </>
  );
}

interface MomentRowProps {
  moment: Moment;
  status: MomentStatus;
  suggestions: readonly FolderImage[];
  thumbs: ThumbnailMap;
  onNext: () => void;
  onRemove: () => void;
}

function MomentRow({ moment, status, suggestions, thumbs, onNext, onRemove }: MomentRowProps) {
  const look = STATUS_LOOK[status];
  return (
    <li className="flex flex-col gap-1.5">
      <div className="flex flex-wrap items-center gap-3 text-sm">
        <button
          type="button"
          title="Cliquer pour changer le statut"
          aria-label={`${moment.label} : statut ${look.label}. Changer le statut.`}
          onClick={onNext}
        >
          <Badge tone={look.tone}>{look.label}</Badge>
        </button>
        <span className="font-medium text-ink">{moment.label}</span>
        <span className="text-xs text-muted">{suggestions.length} photo(s) suggérée(s)</span>
        <button
          type="button"
          className="ml-auto text-xs text-muted hover:text-danger"
          aria-label={`Retirer le moment « ${moment.label} »`}
          onClick={onRemove}
        >
          ✕
        </button>
      </div>
      {suggestions.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {suggestions.slice(0, SUGGESTIONS_SHOWN).map((picture) => (
            <SuggestedThumbnail key={picture.path} picture={picture} thumbnail={thumbs[picture.path]} />
          ))}
        </div>
      )}
    </li>
  );
}

function SuggestedThumbnail({ picture, thumbnail }: { picture: FolderImage; thumbnail: string | null | undefined }) {
  return (
    <span
      title={picture.fileName}
      className="flex size-12 items-center justify-center overflow-hidden rounded-md bg-black/10 text-xs text-muted"
    >
      {thumbnail === undefined && "…"}
      {thumbnail === null && "—"}
      {typeof thumbnail === "string" && (
        <img src={thumbnail} alt={picture.fileName} className="size-full object-cover" />
      )}
    </span>
  );
}
