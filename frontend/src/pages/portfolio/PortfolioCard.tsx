import { scoreLabel } from "../../services/ui";
import { formatBytes } from "../../shell/format";
import { Badge } from "../../shell/ui";
import { PictureThumbnail } from "./PictureThumbnail";
import { measuresText, type ScoredPicture } from "./portfolioModel";
import { StarRating } from "./StarRating";

interface PortfolioCardProps {
  picture: ScoredPicture;
  selected: boolean;
  rating: number;
  ratingsReady: boolean;
  onToggle: () => void;
  onRate: (star: number) => void;
}

/** One scored picture: a click on it selects it; its stars are the user's rating. */
export function PortfolioCard({ picture, selected, rating, ratingsReady, onToggle, onRate }: PortfolioCardProps) {
  const score = picture.scores.technical;
  const frame = selected ? "border-accent ring-2 ring-accent/60" : "border-line hover:border-line-3";
  return (
    <div className="glass flex flex-col gap-2 rounded-lg p-2">
      <button
        type="button"
        aria-pressed={selected}
        title={picture.path}
        onClick={onToggle}
        className={`relative block overflow-hidden rounded-md border transition outline-none focus-visible:ring-2 focus-visible:ring-accent ${frame}`}
      >
        <PictureThumbnail path={picture.path} name={picture.fileName} mediaType={picture.mediaType} sizeBytes={picture.sizeBytes} className="aspect-[4/3] w-full" />
        <span className="absolute top-1.5 left-1.5">
          <Badge tone={scoreLabel(score).tone}>{score}</Badge>
        </span>
        {selected && (
          <span className="absolute top-1.5 right-1.5 grid size-5 place-items-center rounded-full bg-accent text-xs font-bold text-on-accent">
            ✓
          </span>
        )}
      </button>
      <div className="flex min-w-0 flex-col gap-1 px-1">
        <p className="truncate text-sm text-ink" title={picture.fileName}>
          {picture.fileName}
        </p>
        <p className="font-mono text-[11px] text-muted">
          {measuresText(picture.scores)} · {formatBytes(picture.sizeBytes)}
        </p>
        <StarRating fileName={picture.fileName} rating={rating} enabled={ratingsReady} onRate={onRate} />
      </div>
    </div>
  );
}
