import { useRef } from "react";
import { Thumbnail } from "../../components/Thumbnail";
import { Badge, Button, Card } from "../../shell/ui";
import type { ScoredPicture } from "../../services/pictureSelection";
import { OTHER_CANDIDATES_SHOWN, SLIDE_NAMES } from "./carouselModel";

interface SlideStripProps {
  slides: readonly ScoredPicture[];
  /** The frame of the previews: square or portrait. */
  frame: string;
  move: (from: number, to: number) => void;
  onRemove: (index: number) => void;
}

/** The slides in their order, moved by dragging or by their arrows. */
export function SlideStrip({ slides, frame, move, onRemove }: SlideStripProps) {
  const dragged = useRef<number | null>(null);
  return (
    <ol className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-5">
      {slides.map((slide, index) => {
        const name = SLIDE_NAMES[index] ?? "";
        return (
          <li
            key={slide.path}
            draggable
            onDragStart={() => {
              dragged.current = index;
            }}
            onDragOver={(event) => event.preventDefault()}
            onDrop={() => {
              if (dragged.current !== null) move(dragged.current, index);
              dragged.current = null;
            }}
            className="glass flex flex-col gap-2 rounded-lg p-2"
          >
            <div className={`relative overflow-hidden rounded-md ${frame}`}>
              <Thumbnail
                path={slide.path}
                name={slide.fileName}
                mediaType={slide.mediaType}
                sizeBytes={slide.sizeBytes}
                className="h-full w-full object-cover"
              />
              <span className="absolute top-1 left-1">
                <Badge tone="premium">{index + 1}</Badge>
              </span>
            </div>
            <p className="text-xs text-soft">{name}</p>
            <div className="flex gap-1">
              <Button
                variant="ghost"
                aria-label={`Déplacer ${name} vers la gauche`}
                onClick={() => move(index, index - 1)}
              >
                ←
              </Button>
              <Button
                variant="ghost"
                aria-label={`Déplacer ${name} vers la droite`}
                onClick={() => move(index, index + 1)}
              >
                →
              </Button>
              <Button variant="ghost" aria-label={`Retirer ${name} du carrousel`} onClick={() => onRemove(index)}>
                ✕
              </Button>
            </div>
          </li>
        );
      })}
    </ol>
  );
}

/** The scored pictures left out of the carousel, each added at its end by a click. */
export function OtherCandidates({
  others,
  onAdd,
}: {
  others: readonly ScoredPicture[];
  onAdd: (candidate: ScoredPicture) => void;
}) {
  return (
    <Card title={`Autres candidates (${others.length})`}>
      <div className="grid grid-cols-[repeat(auto-fill,minmax(110px,1fr))] gap-2">
        {others.slice(0, OTHER_CANDIDATES_SHOWN).map((candidate) => (
          <button
            key={candidate.path}
            type="button"
            title={`Ajouter ${candidate.fileName}`}
            aria-label={`Ajouter ${candidate.fileName}`}
            onClick={() => onAdd(candidate)}
            className="relative block aspect-square overflow-hidden rounded-md border border-line hover:border-line-3"
          >
            <Thumbnail
              path={candidate.path}
              name={candidate.fileName}
              mediaType={candidate.mediaType}
              sizeBytes={candidate.sizeBytes}
              className="h-full w-full object-cover"
            />
          </button>
        ))}
      </div>
    </Card>
  );
}
