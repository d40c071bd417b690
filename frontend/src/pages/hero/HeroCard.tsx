import { SelectablePictureCard } from "../../components/SelectablePictureCard";
import { scoreLabel } from "../../services/ui";
import { Badge } from "../../shell/ui";
import { bannerBadges, dimensionsText, textSpaceText, textZoneFrame, type HeroPicture } from "./heroModel";

interface HeroCardProps {
  picture: HeroPicture;
  selected: boolean;
  onToggle: () => void;
}

/** One candidate in a banner's 16:9 frame, with the calm third for a text drawn over it. */
export function HeroCard({ picture, selected, onToggle }: HeroCardProps) {
  const { analysis } = picture;
  const zone = textZoneFrame(analysis.textZone);
  return (
    <SelectablePictureCard
      picture={picture}
      selected={selected}
      onToggle={onToggle}
      aspect="aspect-video"
      badge={<Badge tone={scoreLabel(analysis.heroScore).tone}>Héro {analysis.heroScore}</Badge>}
      overlay={
        zone !== null && (
          <span
            aria-hidden="true"
            className={`pointer-events-none absolute border-2 border-dashed border-ia bg-ia/15 ${zone}`}
          />
        )
      }
    >
      <div className="flex flex-wrap items-center gap-1.5">
        {bannerBadges(analysis).map((badge) => (
          <Badge key={badge.label} tone={badge.tone}>
            {badge.label}
          </Badge>
        ))}
        <span className="font-mono text-[11px] text-muted">{dimensionsText(analysis)}</span>
      </div>
      <p className="text-[11px] text-muted">{textSpaceText(analysis)}</p>
    </SelectablePictureCard>
  );
}
