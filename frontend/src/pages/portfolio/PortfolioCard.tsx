import { SelectablePictureCard } from "../../components/SelectablePictureCard";
import { scoreLabel } from "../../services/ui";
import { formatBytes } from "../../shell/format";
import { Badge } from "../../shell/ui";
import { type ScoredPicture } from "../../services/pictureSelection";
import { measuresText } from "./portfolioModel";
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
  return (
    <SelectablePictureCard
      picture={picture}
      selected={selected}
      onToggle={onToggle}
      aspect="aspect-[4/3]"
      badge={<Badge tone={scoreLabel(score).tone}>{score}</Badge>}
    >
      <p className="font-mono text-[11px] text-muted">
        {measuresText(picture.scores)} · {/* A size keeps its unit on its own line end: the card is narrow. */}
        <span className="whitespace-nowrap">{formatBytes(picture.sizeBytes)}</span>
      </p>
      <StarRating fileName={picture.fileName} rating={rating} enabled={ratingsReady} onRate={onRate} />
    </SelectablePictureCard>
  );
}
