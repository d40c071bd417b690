import { FieldBox } from "../../components/FormFields";
import { Thumbnail } from "../../components/Thumbnail";
import { PaginatedItems } from "../../services/ReportView";
import { Badge, Button, Card } from "../../shell/ui";
import type { Chapter, PoolPicture } from "./albumModel";

interface ChapterCardProps {
  chapter: Chapter;
  position: number;
  active: boolean;
  byPath: ReadonlyMap<string, PoolPicture>;
  onActivate: () => void;
  onRename: (name: string) => void;
  onRemove: (path: string) => void;
}

/** One chapter: active or not, its name, its count against its target, and its pictures. */
export function ChapterCard({ chapter, position, active, byPath, onActivate, onRename, onRemove }: ChapterCardProps) {
  const reached = chapter.files.length >= chapter.target;
  return (
    <Card className={active ? "ring-2 ring-accent/60" : ""}>
      <div className="flex flex-col gap-3">
        <div className="flex flex-wrap items-center gap-3">
          <Button
            variant={active ? "primary" : "secondary"}
            title="Chapitre actif (recevra les photos cliquées)"
            onClick={onActivate}
          >
            {active ? "actif" : "activer"}
          </Button>
          <FieldBox className="min-w-0 flex-1">
            <input
              value={chapter.name}
              aria-label={`Nom du chapitre ${position + 1}`}
              onChange={(event) => onRename(event.target.value)}
              className="w-full rounded-md border border-line bg-transparent px-2 py-1 text-sm"
            />
          </FieldBox>
          <Badge tone={reached ? "success" : "neutral"}>
            {chapter.files.length}/{chapter.target}
          </Badge>
        </div>
        {chapter.files.length === 0 ? (
          <p className="text-sm text-muted">
            Chapitre vide — activez-le et cliquez des photos du réservoir ci-dessous.
          </p>
        ) : (
          <div className="[&>div]:grid [&>div]:grid-cols-[repeat(auto-fill,minmax(110px,1fr))] [&>div]:gap-2 [&>div>nav]:col-span-full">
            <PaginatedItems
              items={chapter.files}
              label="Fichiers"
              itemKey={(path) => path}
              renderItem={(path) => {
                const picture = byPath.get(path);
                return (
                  <PictureTile
                    path={path}
                    picture={picture}
                    tooltip={`${picture?.fileName ?? path} — retirer`}
                    onClick={() => onRemove(path)}
                  />
                );
              }}
            />
          </div>
        )}
      </div>
    </Card>
  );
}

interface PictureTileProps {
  path: string;
  picture: PoolPicture | undefined;
  tooltip: string;
  onClick: () => void;
}

/** A square preview; its technical score in a corner when the picture is in the pool. */
export function PictureTile({ path, picture, tooltip, onClick }: PictureTileProps) {
  return (
    <button
      type="button"
      title={tooltip}
      aria-label={tooltip}
      onClick={onClick}
      className="relative block aspect-square w-full overflow-hidden rounded-md border border-line hover:border-line-3"
    >
      {picture ? (
        <Thumbnail
          path={path}
          name={picture.fileName}
          mediaType={picture.mediaType}
          sizeBytes={picture.sizeBytes}
          className="h-full w-full object-cover"
        />
      ) : (
        <Thumbnail path={path} className="h-full w-full object-cover" />
      )}
      {picture && (
        <span className="absolute top-1 left-1">
          <Badge tone="accent">{picture.technical}</Badge>
        </span>
      )}
    </button>
  );
}
