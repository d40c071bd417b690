// Star ratings of pictures, kept in the catalogue and written through a small in-memory queue.
// Ratings an earlier version kept in the web view's storage are moved to the catalogue once per
// distinct legacy text, without overriding a rating the catalogue already has.

import { invokeCommand } from "./bridge";
import { readLocal, writeLocal } from "./storage";

export const LEGACY_RATINGS_KEY = "portfolio-ratings";
export const LEGACY_RATINGS_MIGRATED_KEY = "portfolio-ratings-migrated";
export const LEGACY_RATINGS_BACKUP_KEY = "portfolio-ratings-backup";
export const INVALID_LEGACY_RATINGS = "Anciennes notes invalides";

export type Ratings = Record<string, number>;

/** Ratings waiting to be written, by file path, in the order they were first queued. */
const queue = new Map<string, number>();
let writing: Promise<void> | null = null;

/** The ratings not written yet. */
export function queuedRatings(): Ratings {
  return Object.fromEntries(queue);
}

function saveMediaRating(filePath: string, rating: number, onlyIfAbsent: boolean): Promise<unknown> {
  return invokeCommand("save_media_rating", { filePath, rating, onlyIfAbsent });
}

/** Writes every queued rating; the first failure stops and fails, the rest stays queued. */
export async function flushRatings(): Promise<void> {
  if (writing) {
    await writing.catch(() => undefined);
    if (queue.size > 0) await flushRatings();
    return;
  }
  writing = writeQueue();
  try {
    await writing;
  } finally {
    writing = null;
  }
}

async function writeQueue(): Promise<void> {
  for (const [path, rating] of Array.from(queue)) {
    await saveMediaRating(path, rating, false);
    // A newer rating given meanwhile stays queued for the next write.
    if (queue.get(path) === rating) queue.delete(path);
  }
}

/** Queues a rating (replacing a queued one of the same path) and writes the queue. */
export function saveRating(path: string, rating: number): Promise<void> {
  queue.set(path, rating);
  return flushRatings();
}

/** Every rating: the catalogue's, overlaid by those still queued; moves legacy ratings first. */
export async function loadRatings(): Promise<Ratings> {
  await migrateLegacyRatings();
  const stored = await invokeCommand("list_media_ratings");
  return { ...stored, ...queuedRatings() };
}

async function migrateLegacyRatings(): Promise<void> {
  const legacy = readLocal(LEGACY_RATINGS_KEY);
  if (legacy === null || legacy === readLocal(LEGACY_RATINGS_MIGRATED_KEY)) return;
  const kept = validLegacyRatings(legacy);
  writeLocal(LEGACY_RATINGS_BACKUP_KEY, legacy);
  for (const [path, rating] of kept) await saveMediaRating(path, rating, true);
  writeLocal(LEGACY_RATINGS_MIGRATED_KEY, legacy);
}

/** The entries worth moving: a non-empty path and a whole rating from 0 to 5. */
function validLegacyRatings(text: string): Array<[string, number]> {
  // A text that is not JSON fails with the parse error itself: it says where the text is damaged.
  const parsed: unknown = JSON.parse(text);
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) throw new Error(INVALID_LEGACY_RATINGS);
  return Object.entries(parsed as Record<string, unknown>).filter(
    (entry): entry is [string, number] =>
      entry[0] !== "" && typeof entry[1] === "number" && Number.isInteger(entry[1]) && entry[1] >= 0 && entry[1] <= 5,
  );
}
