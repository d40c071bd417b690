// The album being composed: a pool of analysed pictures, best first, shared among chapters that
// each aim at a number of pictures. Kept as the workspace draft of module "album".

import type { AlbumPlanEntry } from "../../services/commands.generated";

/** A picture of the pool, as the album preparation gives it. */
export type PoolPicture = AlbumPlanEntry;

export interface Chapter {
  name: string;
  target: number;
  files: string[];
}

export interface AlbumDraft {
  pool: PoolPicture[];
  chapters: Chapter[];
  active: number;
  perPage: number;
  [field: string]: unknown;
}

export const NEW_CHAPTER_NAME = "Nouveau chapitre";
export const NEW_CHAPTER_TARGET = 6;

export function defaultChapters(): Chapter[] {
  return [
    { name: "Préparatifs", target: 6, files: [] },
    { name: "Cérémonie", target: 8, files: [] },
    { name: "Couple", target: 10, files: [] },
    { name: "Famille & invités", target: 8, files: [] },
    { name: "Lieu & décor", target: 6, files: [] },
    { name: "Soirée", target: 8, files: [] },
  ];
}

export function initialAlbumDraft(): AlbumDraft {
  return { pool: [], chapters: defaultChapters(), active: 0, perPage: 2 };
}

const isText = (value: unknown): value is string => typeof value === "string";
const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function isPoolPicture(value: unknown): boolean {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    isText(entry.path) &&
    isText(entry.fileName) &&
    isText(entry.mediaType) &&
    isFiniteNumber(entry.sizeBytes) &&
    isFiniteNumber(entry.technical)
  );
}

function isChapter(value: unknown): boolean {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return isText(entry.name) && isFiniteNumber(entry.target) && Array.isArray(entry.files) && entry.files.every(isText);
}

/** A stored draft is taken only in this exact shape. */
export function isValidAlbumDraft(content: AlbumDraft): boolean {
  const { pool, chapters, active, perPage } = content as Record<string, unknown>;
  return (
    Array.isArray(pool) &&
    pool.every(isPoolPicture) &&
    Array.isArray(chapters) &&
    chapters.length > 0 &&
    chapters.every(isChapter) &&
    Number.isInteger(active) &&
    (active as number) >= 0 &&
    (active as number) < chapters.length &&
    isFiniteNumber(perPage) &&
    perPage >= 1 &&
    perPage <= 6
  );
}

/** Every chapter emptied, then filled in order up to its target from the pool, best first. */
export function autoFill(draft: AlbumDraft): AlbumDraft {
  const paths = draft.pool.map((picture) => picture.path);
  let next = 0;
  const chapters = draft.chapters.map((chapter) => {
    const files = paths.slice(next, next + Math.max(0, chapter.target));
    next += files.length;
    return { ...chapter, files };
  });
  return { ...draft, chapters };
}

export function usedPaths(chapters: readonly Chapter[]): Set<string> {
  return new Set(chapters.flatMap((chapter) => chapter.files));
}

export function availablePictures(draft: AlbumDraft): PoolPicture[] {
  const used = usedPaths(draft.chapters);
  return draft.pool.filter((picture) => !used.has(picture.path));
}

export function pageEstimate(albumCount: number, perPage: number): number {
  return Math.ceil(albumCount / Math.max(1, perPage));
}

/** A typed "Photos/page" value kept within 1 to 6; an empty or unreadable field keeps the old one. */
export function clampPerPage(typed: string, previous: number): number {
  const value = Math.round(Number(typed));
  if (typed.trim() === "" || !Number.isFinite(value)) return previous;
  return Math.min(6, Math.max(1, value));
}

export function addToActive(draft: AlbumDraft, path: string): AlbumDraft {
  return {
    ...draft,
    chapters: draft.chapters.map((chapter, index) =>
      index === draft.active ? { ...chapter, files: [...chapter.files, path] } : chapter,
    ),
  };
}

export function removeFromChapter(draft: AlbumDraft, chapterIndex: number, path: string): AlbumDraft {
  return {
    ...draft,
    chapters: draft.chapters.map((chapter, index) =>
      index === chapterIndex ? { ...chapter, files: chapter.files.filter((file) => file !== path) } : chapter,
    ),
  };
}

/** The chapters as the export reads them: name and files, in order, the empty ones too. */
export function exportChapters(chapters: readonly Chapter[]) {
  return chapters.map((chapter) => ({ name: chapter.name, files: [...chapter.files] }));
}
