// The media grid's thumbnails: which tiles are in view, and the pictures asked of the core for
// them, the tiles in view first.

import { startTransition, useEffect, useMemo, useRef, useState } from "react";
import { callCommand } from "../../services/bridge";
import type { MediaFile } from "../../services/commands.generated";
import { fileIdentity, isPicturable } from "./projectModel";
import { knownThumbnails, mediaThumbnailMemory, takeBatch } from "./mediaThumbnails";

/** The longest wait for news of which tiles are in view before the first batch is asked. */
const FIRST_VIEW_WAIT_MS = 100;

/** The core's thumbnail of a catalogued file, or null when it has none. */
export function thumbnailOf(file: MediaFile): Promise<string | null> {
  return callCommand("get_media_thumbnail", {
    filePath: file.filePath,
    mediaType: file.mediaType,
    extension: file.extension,
    sizeBytes: file.sizeBytes,
  });
}

/**
 * Which tiles are in the list's visible area, by file identity. Tiles register as they mount; the
 * observer starts once the grid and its scrolling area are in place. Where the page cannot tell,
 * no tile is in view and the window's order alone decides.
 */
export class TilesInView {
  readonly identities = new Set<string>();
  private readonly tiles = new Map<Element, string>();
  private observer: IntersectionObserver | null = null;
  private readonly waiting: Array<() => void> = [];

  /** Settles at the observer's next report; at once where there is no observer. */
  nextReport(): Promise<void> {
    if (typeof IntersectionObserver === "undefined") return Promise.resolve();
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  start(root: Element | null): void {
    if (typeof IntersectionObserver === "undefined") return;
    this.observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const identity = this.tiles.get(entry.target);
          if (identity === undefined) continue;
          if (entry.isIntersecting) this.identities.add(identity);
          else this.identities.delete(identity);
        }
        for (const resolve of this.waiting.splice(0)) resolve();
      },
      { root },
    );
    for (const element of this.tiles.keys()) this.observer.observe(element);
  }

  stop(): void {
    this.observer?.disconnect();
    this.observer = null;
    for (const resolve of this.waiting.splice(0)) resolve();
  }

  watch(element: Element, identity: string): () => void {
    this.tiles.set(element, identity);
    this.observer?.observe(element);
    return () => {
      this.tiles.delete(element);
      this.identities.delete(identity);
      this.observer?.unobserve(element);
    };
  }
}

function settledOrLater(promise: Promise<void>, milliseconds: number): Promise<void> {
  return Promise.race([promise, new Promise<void>((resolve) => setTimeout(resolve, milliseconds))]);
}

/**
 * Picture or nothing (the core has none) by file identity for the window's files: what is known or
 * remembered is shown at once; the rest is asked 8 at a time, the tiles in view first, and drawn
 * once per batch.
 */
export function useGridThumbnails(files: MediaFile[], inView: TilesInView): Map<string, string | null> {
  // Answers received while this grid is shown; a failure (null) lives only here. The reference
  // holds the same map for the requests, which must not wait for a render to know it.
  const [answers, setAnswers] = useState<Map<string, string | null>>(() => new Map());
  const latest = useRef(answers);
  useEffect(() => {
    let stopped = false;
    const shown = new Set(files.map(fileIdentity));
    latest.current = new Map([...latest.current].filter(([identity]) => shown.has(identity)));
    setAnswers(latest.current);
    const known = knownThumbnails(files, latest.current, mediaThumbnailMemory);
    const waiting = files.filter((file) => isPicturable(file) && !known.has(fileIdentity(file)));
    void (async () => {
      // The tiles just drawn are reported within a frame: then the first batch is the one in view.
      if (waiting.length > 0) await settledOrLater(inView.nextReport(), FIRST_VIEW_WAIT_MS);
      while (waiting.length > 0 && !stopped) {
        const batch = takeBatch(waiting, inView.identities);
        const replies = await Promise.all(
          batch.map((file) =>
            thumbnailOf(file).then(
              (picture) => ({ identity: fileIdentity(file), picture, failed: false }),
              () => ({ identity: fileIdentity(file), picture: null, failed: true }),
            ),
          ),
        );
        for (const reply of replies) if (!reply.failed) mediaThumbnailMemory.remember(reply.identity, reply.picture);
        if (stopped) return;
        const next = new Map(latest.current);
        for (const reply of replies) next.set(reply.identity, reply.picture);
        latest.current = next;
        // Drawn in slices between the user's own input, never as one long task.
        startTransition(() => setAnswers(next));
      }
    })();
    return () => {
      stopped = true;
    };
  }, [files, inView]);
  // What was seen before is drawn with the window itself, not one render later.
  return useMemo(() => knownThumbnails(files, answers, mediaThumbnailMemory), [files, answers]);
}
