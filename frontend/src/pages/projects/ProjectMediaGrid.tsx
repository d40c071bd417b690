import { memo, useCallback, useDeferredValue, useEffect, useState, type RefObject } from "react";
import type { MediaFile } from "../../services/commands.generated";
import { formatBytes } from "../../shell/format";
import { fileIdentity, isPicturable, kindLabel, mediaKind } from "./projectModel";
import { TilesInView, useGridThumbnails } from "./useGridThumbnails";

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
  const register = useCallback(
    (element: HTMLButtonElement | null) => (element ? watch(element, identity) : undefined),
    [watch, identity],
  );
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
