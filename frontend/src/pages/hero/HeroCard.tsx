import { scoreLabel } from "../../services/ui";
import { Badge } from "../../shell/ui";
import { PictureThumbnail } from "../portfolio/PictureThumbnail";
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
        <PictureThumbnail path={picture.path} name={picture.fileName} mediaType={picture.mediaType} sizeBytes={picture.sizeBytes} className="aspect-video w-full" />
        {zone !== null && (
          <span aria-hidden="true" className={`pointer-events-none absolute border-2 border-dashed border-ia bg-ia/15 ${zone}`} />
        )}
        <span className="absolute top-1.5 left-1.5">
          <Badge tone={scoreLabel(analysis.heroScore).tone}>Héro {analysis.heroScore}</Badge>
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
        <div className="flex flex-wrap items-center gap-1.5">
          {bannerBadges(analysis).map((badge) => (
            <Badge key={badge.label} tone={badge.tone}>
              {badge.label}
            </Badge>
          ))}
          <span className="font-mono text-[11px] text-muted">{dimensionsText(analysis)}</span>
        </div>
        <p className="text-[11px] text-muted">{textSpaceText(analysis)}</p>
      </div>
    </div>
  );
}
