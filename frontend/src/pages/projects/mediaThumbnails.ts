// The grid's thumbnails without React: which files to ask for next, and the memory of the pictures
// already received, so that a page of the media tab seen before is drawn at once instead of being
// asked of the core again.

import type { MediaFile } from "../../services/commands.generated";
import { fileIdentity, isPicturable } from "./projectModel";

/** Requests of one batch, which run together; the next batch waits for all of them. */
export const THUMBNAIL_BATCH = 8;

/** Text kept for all remembered pictures: some 2,000 thumbnails of 20 KB. */
export const THUMBNAIL_MEMORY_CHARACTERS = 48 * 1024 * 1024;

/**
 * Pictures (or the core's "no picture", null) by file identity, the least recently used forgotten
 * first once the texts kept pass the bound. A failed request is never remembered: it is asked
 * again the next time its tile is shown.
 */
export class ThumbnailMemory {
  private readonly pictures = new Map<string, string | null>();
  private characters = 0;

  constructor(private readonly limit = THUMBNAIL_MEMORY_CHARACTERS) {}

  has(identity: string): boolean {
    return this.pictures.has(identity);
  }

  /** The remembered answer, marked as just used; undefined when none is remembered. */
  recall(identity: string): string | null | undefined {
    if (!this.pictures.has(identity)) return undefined;
    const picture = this.pictures.get(identity) ?? null;
    this.pictures.delete(identity);
    this.pictures.set(identity, picture);
    return picture;
  }

  remember(identity: string, picture: string | null): void {
    this.forget(identity);
    const size = picture?.length ?? 0;
    if (size > this.limit) return;
    this.pictures.set(identity, picture);
    this.characters += size;
    for (const [oldest, kept] of this.pictures) {
      if (this.characters <= this.limit) break;
      this.pictures.delete(oldest);
      this.characters -= kept?.length ?? 0;
    }
  }

  get size(): number {
    return this.pictures.size;
  }

  private forget(identity: string): void {
    if (!this.pictures.has(identity)) return;
    this.characters -= this.pictures.get(identity)?.length ?? 0;
    this.pictures.delete(identity);
  }
}

/** The one memory of the media tab, kept while the program runs, whatever the project shown. */
export const mediaThumbnailMemory = new ThumbnailMemory();

/**
 * The known answers of the window's files: those still in `known`, else those remembered. Files
 * that left the window are dropped.
 */
export function knownThumbnails(
  files: readonly MediaFile[],
  known: ReadonlyMap<string, string | null>,
  memory: ThumbnailMemory,
): Map<string, string | null> {
  const kept = new Map<string, string | null>();
  for (const file of files) {
    const identity = fileIdentity(file);
    if (known.has(identity)) kept.set(identity, known.get(identity) ?? null);
    else if (isPicturable(file) && memory.has(identity)) kept.set(identity, memory.recall(identity) ?? null);
  }
  return kept;
}

/**
 * Takes the next batch out of `waiting` (window order): the files whose tiles are in view first,
 * then the others in order.
 */
export function takeBatch(waiting: MediaFile[], inView: ReadonlySet<string>, size = THUMBNAIL_BATCH): MediaFile[] {
  const seen = waiting.filter((file) => inView.has(fileIdentity(file))).slice(0, size);
  const rest = waiting.filter((file) => !seen.includes(file)).slice(0, size - seen.length);
  const batch = [...seen, ...rest];
  const taken = new Set(batch);
  const remaining = waiting.filter((file) => !taken.has(file));
  waiting.splice(0, waiting.length, ...remaining);
  return batch;
}
