import { memo, startTransition, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { callCommand } from "../../services/bridge";
import type { MediaFile } from "../../services/commands.generated";
import { formatBytes } from "../../shell/format";
import { fileIdentity, isPicturable, kindLabel, mediaKind } from "./projectModel";
import { knownThumbnails, mediaThumbnailMemory, takeBatch } from "./mediaThumbnails";

/** The longest wait for news of which tiles are in view before the first batch is asked. */
const FIRST_VIEW_WAIT_MS = 100;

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
class TilesInView {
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
function useGridThumbnails(files: MediaFile[], inView: TilesInView): Map<string, string | null> {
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

interface GridProps {
  files: MediaFile[];
  selectedId: string | null;
  onSelect: (file: MediaFile) => void;
  /** The scrolling area around the grid: what "in view" means. */
  scrollArea: RefObject<HTMLElement | null>;
}

export function MediaGrid({ files: windowFiles, selectedId, onSelect, scrollArea }: GridProps) {
  // A new window of 120 tiles is drawn in slices after the click has been answered (the buttons
  // and counts change at once), so that the page never stops responding while it is built.
  const files = useDeferredValue(windowFiles);
  const [inView] = useState(() => new TilesInView());
  useEffect(() => {
    inView.start(scrollArea.current);
    return () => inView.stop();
  }, [inView, scrollArea]);
  const thumbs = useGridThumbnails(files, inView);
  const watch = useCallback((element: Element, identity: string) => inView.watch(element, identity), [inView]);
  return (
    <div className="grid grid-cols-[repeat(auto-fill,minmax(140px,1fr))] gap-2">
      {files.map((file) => {
        const identity = fileIdentity(file);
        return (
          <MediaTile
            key={file.id}
            file={file}
            identity={identity}
            picture={thumbs.get(identity) ?? null}
            waiting={isPicturable(file) && !thumbs.has(identity)}
            selected={file.id === selectedId}
            onSelect={onSelect}
            watch={watch}
          />
        );
      })}
    </div>
  );
}

interface TileProps {
  file: MediaFile;
  identity: string;
  picture: string | null;
  waiting: boolean;
  selected: boolean;
  onSelect: (file: MediaFile) => void;
  watch: (element: Element, identity: string) => () => void;
}

// Drawn again only when its own picture or selection changes, not at every batch of the grid; a
// tile out of the list's sight is neither laid out nor painted (the size it last had stands in).
const MediaTile = memo(function MediaTile({ file, identity, picture, waiting, selected, onSelect, watch }: TileProps) {
  const kind = mediaKind(file.mediaType);
  const register = useCallback((element: HTMLButtonElement | null) => (element ? watch(element, identity) : undefined), [watch, identity]);
  return (
    <button
      ref={register}
      type="button"
      title={`${file.fileName} — ${formatBytes(file.sizeBytes)}`}
      onClick={() => onSelect(file)}
      className={`flex flex-col overflow-hidden rounded-md border text-left [contain-intrinsic-size:auto_140px_auto_131px] [content-visibility:auto] ${selected ? "border-accent" : "border-line"}`}
    >
      <span className="grid aspect-[4/3] place-items-center bg-charbon">
        {waiting && <span className="animate-pulse text-muted">…</span>}
        {!waiting && picture && <img src={picture} alt="" decoding="async" className="size-full object-cover" />}
        {!waiting && !picture && (
          <span className="flex flex-col items-center text-muted">
            <span aria-hidden="true" className="text-3xl">
              {kind?.glyph ?? "?"}
            </span>
            <span className="text-xs">{file.missing ? "Fichier disparu" : kindLabel(file.mediaType)}</span>
          </span>
        )}
      </span>
      <span className="flex items-center justify-between gap-1 px-2 py-1 text-xs">
        <span className="truncate text-ink">{file.fileName}</span>
        <span className="text-accent">{file.extension}</span>
      </span>
    </button>
  );
});
