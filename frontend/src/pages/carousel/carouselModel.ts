// The carousel being composed: the scored pictures of the last composition and the slides picked
// from them, in carousel order. Kept as the workspace draft of module "carousel".

import type { ScoredPicture } from "../../services/pictureSelection";

export interface CarouselDraft {
  candidates: ScoredPicture[];
  order: ScoredPicture[];
  portrait: boolean;
  prefix: string;
  [field: string]: unknown;
}

export const DEFAULT_PREFIX = "carrousel";
export const OTHER_CANDIDATES_SHOWN = 24;

/** The name of each position of the carousel; it holds at most as many slides. */
export const SLIDE_NAMES = [
  "Photo impact",
  "Détail robe / costume",
  "Émotion couple",
  "Cérémonie",
  "Famille",
  "Décoration",
  "Soirée",
  "Danse",
  "Moment drôle",
  "Photo finale forte",
] as const;

export const MAX_SLIDES = SLIDE_NAMES.length;

export function initialCarouselDraft(): CarouselDraft {
  return { candidates: [], order: [], portrait: false, prefix: DEFAULT_PREFIX };
}

const isText = (value: unknown): value is string => typeof value === "string";
const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const SCORE_FIELDS = ["width", "height", "sharpness", "exposure", "resolution", "ratio", "technical"];

function isScoredPicture(value: unknown): boolean {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  const scores = entry.scores as Record<string, unknown> | null;
  return (
    isText(entry.path) &&
    isText(entry.fileName) &&
    isText(entry.mediaType) &&
    isFiniteNumber(entry.sizeBytes) &&
    typeof scores === "object" &&
    scores !== null &&
    SCORE_FIELDS.every((field) => isFiniteNumber(scores[field]))
  );
}

/** A stored draft is taken only in this exact shape. */
export function isValidCarouselDraft(content: CarouselDraft): boolean {
  const { candidates, order, portrait, prefix } = content as Record<string, unknown>;
  return (
    Array.isArray(candidates) &&
    candidates.every(isScoredPicture) &&
    Array.isArray(order) &&
    order.length <= MAX_SLIDES &&
    order.every(isScoredPicture) &&
    typeof portrait === "boolean" &&
    isText(prefix)
  );
}

/** The slide at `from` taken out and put back at `to`; nothing when `to` is outside the slides. */
export function moveSlide<T>(slides: readonly T[], from: number, to: number): T[] {
  if (to < 0 || to >= slides.length || from < 0 || from >= slides.length) return [...slides];
  const next = [...slides];
  const [moved] = next.splice(from, 1);
  if (moved !== undefined) next.splice(to, 0, moved);
  return next;
}

/** The candidates not among the slides, in candidate order. */
export function otherCandidates(draft: CarouselDraft): ScoredPicture[] {
  const inCarousel = new Set(draft.order.map((slide) => slide.path));
  return draft.candidates.filter((candidate) => !inCarousel.has(candidate.path));
}

/** A new composition: every scored picture a candidate, the first ten the slides. */
export function composeFrom(draft: CarouselDraft, scored: ScoredPicture[]): CarouselDraft {
  return { ...draft, candidates: scored, order: scored.slice(0, MAX_SLIDES) };
}

export function appendSlide(draft: CarouselDraft, picture: ScoredPicture): CarouselDraft {
  if (draft.order.length >= MAX_SLIDES) return draft;
  return { ...draft, order: [...draft.order, picture] };
}
