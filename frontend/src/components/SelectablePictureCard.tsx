import type { ReactNode } from "react";
import { Truncated } from "../shell/ui";
import { Thumbnail } from "./Thumbnail";

export interface CardPicture {
  path: string;
  fileName: string;
  mediaType: string;
  sizeBytes: number;
}

interface SelectablePictureCardProps {
  picture: CardPicture;
  selected: boolean;
  onToggle: () => void;
  /** The shape of the preview's box, such as "aspect-video". */
  aspect: string;
  /** The score mark at the top left of the preview. */
  badge: ReactNode;
  /** Drawn over the preview, under the marks. */
  overlay?: ReactNode;
  /** The lines under the file name. */
  children?: ReactNode;
}

/**
 * A picture of an analysed folder as a card: a click on its preview selects it or lets it go, the
 * preview framed in the accent colour while selected and carrying the path as its tooltip.
 */
export function SelectablePictureCard({
  picture,
  selected,
  onToggle,
  aspect,
  badge,
  overlay,
  children,
}: SelectablePictureCardProps) {
  const frame = selected ? "border-accent ring-2 ring-accent/60" : "border-line hover:border-line-3";
  return (
    // As tall as the grid's row: cards side by side end on one line whatever lines they carry.
    <div className="glass flex h-full flex-col gap-2 rounded-lg p-2">
      <button
        type="button"
        aria-pressed={selected}
        title={picture.path}
        onClick={onToggle}
        className={`relative block overflow-hidden rounded-md border transition outline-none focus-visible:ring-2 focus-visible:ring-accent ${frame}`}
      >
        <Thumbnail
          path={picture.path}
          name={picture.fileName}
          mediaType={picture.mediaType}
          sizeBytes={picture.sizeBytes}
          className={`${aspect} w-full`}
        />
        {overlay}
        {/* A backing in the theme's panel colour keeps the tinted badge legible on any picture. */}
        <span className="absolute top-1.5 left-1.5 rounded-full bg-panel/90">{badge}</span>
        {selected && (
          <span className="absolute top-1.5 right-1.5 grid size-5 place-items-center rounded-full bg-accent text-xs font-bold text-on-accent">
            ✓
          </span>
        )}
      </button>
      <div className="flex min-w-0 flex-col gap-1 px-1">
        <Truncated className="text-sm text-ink" text={picture.fileName} />
        {children}
      </div>
    </div>
  );
}
