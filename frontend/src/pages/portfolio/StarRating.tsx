import { ratingGroupLabel, STAR_COUNT, starLabel } from "./portfolioModel";

interface StarRatingProps {
  fileName: string;
  rating: number;
  /** False until the ratings are loaded: the stars then take no click. */
  enabled: boolean;
  onRate: (star: number) => void;
}

const STARS = Array.from({ length: STAR_COUNT }, (_, index) => index + 1);

/** Five stars; the first `rating` are lit. */
export function StarRating({ fileName, rating, enabled, onRate }: StarRatingProps) {
  return (
    <div role="group" aria-label={ratingGroupLabel(fileName, rating)} className="flex items-center gap-0.5">
      {STARS.map((star) => {
        const lit = star <= rating;
        return (
          <button
            key={star}
            type="button"
            aria-label={starLabel(star)}
            aria-pressed={lit}
            disabled={!enabled}
            onClick={() => onRate(star)}
            className={`rounded px-0.5 text-base leading-none transition outline-none focus-visible:ring-2 focus-visible:ring-accent disabled:cursor-default disabled:opacity-50 ${lit ? "text-champagne" : "text-line-3 hover:text-champagne/70"}`}
          >
            ★
          </button>
        );
      })}
    </div>
  );
}
