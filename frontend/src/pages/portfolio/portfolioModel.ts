// The portfolio curator's logic: which scored pictures are shown, in which order, and how stars
// are given. Scores propose; the stars and the selection stay the user's.

import type { Ratings } from "../../services/ratings";
import type { ImageScores, ScoredPicture } from "../../services/pictureSelection";

export type PortfolioSortKey = "technical" | "sharpness" | "exposure" | "resolution" | "rating";

export const SORT_CHOICES: ReadonlyArray<{ key: PortfolioSortKey; label: string }> = [
  { key: "technical", label: "Score technique" },
  { key: "sharpness", label: "Netteté" },
  { key: "exposure", label: "Exposition" },
  { key: "resolution", label: "Résolution" },
  { key: "rating", label: "Mes étoiles" },
];

export const MIN_SCORE_LIMIT = 90;
export const MIN_SCORE_STEP = 5;
export const STAR_COUNT = 5;

export function ratingOf(ratings: Ratings, path: string): number {
  return Object.hasOwn(ratings, path) ? (ratings[path] ?? 0) : 0;
}

/** A picture's value for a sort key; stars count 20 each, on the 0-100 scale of the scores. */
export function sortValue(picture: ScoredPicture, key: PortfolioSortKey, ratings: Ratings): number {
  return key === "rating" ? ratingOf(ratings, picture.path) * 20 : picture.scores[key];
}

/**
 * The pictures shown: those reaching the technical minimum, highest value first. The sort is
 * stable, so equal values keep the order the core gave.
 */
export function displayedPictures(
  pictures: readonly ScoredPicture[],
  minScore: number,
  sortKey: PortfolioSortKey,
  ratings: Ratings,
): ScoredPicture[] {
  return pictures
    .filter((picture) => picture.scores.technical >= minScore)
    .sort((a, b) => sortValue(b, sortKey, ratings) - sortValue(a, sortKey, ratings));
}

/** Clicking the lit star that equals the rating takes the rating back to 0. */
export function nextRating(current: number, clickedStar: number): number {
  return current === clickedStar ? 0 : clickedStar;
}

export function starLabel(star: number): string {
  return `Noter ${star} étoile${star > 1 ? "s" : ""}`;
}

export function ratingGroupLabel(fileName: string, rating: number): string {
  return `Note de ${fileName} : ${rating} sur 5`;
}

/** The measures line of a card, before the file size. */
export function measuresText(scores: ImageScores): string {
  return `N ${scores.sharpness} · E ${scores.exposure} · R ${scores.resolution}`;
}

export function displayedCountText(displayed: number, analysed: number): string {
  return `${displayed} / ${analysed} photo(s) affichée(s). Les scores sont des estimations locales — votre jugement prime.`;
}

/**
 * Runs tasks one after the other, each once the previous one has settled, so that rating writes
 * leave in click order; a failed task is reported and does not stop the following ones.
 */
export function createSequentialQueue() {
  let last: Promise<void> = Promise.resolve();
  return (task: () => Promise<void>, onFailure: (failure: unknown) => void): Promise<void> => {
    last = last.then(task).catch(onFailure);
    return last;
  };
}
