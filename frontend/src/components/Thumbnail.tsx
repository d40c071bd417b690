import { useEffect, useRef, useState } from "react";
import { loadThumbnail } from "../services/ui";

type ThumbnailState = { kind: "loading" } | { kind: "ready"; src: string } | { kind: "failed" };

export interface ThumbnailProps {
  path: string;
  /** The alternative text; the file name from the path when not given. */
  name?: string;
  /** The media kind the core expects; guessed from the extension when not given. */
  mediaType?: string;
  sizeBytes?: number;
  /** Any text that changes when the file does, so that its preview is asked for again. */
  version?: string;
  className?: string;
  /**
   * Draws the picture alone: no backdrop, nothing while it is asked for, nothing when the core has
   * none (for a picture laid over another, which must show through where this one is missing).
   */
  bare?: boolean;
}

/** The alternative text: the given name, else the path's last component, else "Photo". */
function thumbnailAlt(path: string, name?: string): string {
  if (name) return name;
  const last = path.split(/[\\/]/).pop() ?? "";
  return last !== "" ? last : "Photo";
}

/**
 * Plans one load of the preview once `element` comes within 200 pixels of the visible area (at
 * once where the page cannot tell); returns what cancels the plan.
 */
function whenNearlyVisible(element: Element | null, load: () => void): () => void {
  if (typeof IntersectionObserver === "undefined" || element === null) {
    load();
    return () => undefined;
  }
  const observer = new IntersectionObserver(
    (entries) => {
      if (!entries.some((entry) => entry.isIntersecting)) return;
      observer.disconnect();
      load();
    },
    { rootMargin: "200px" },
  );
  observer.observe(element);
  return () => observer.disconnect();
}

/**
 * A file's preview, asked of the core only when it comes near the screen, through the queue shared
 * by every thumbnail of the interface. A failed load stays failed until the inputs change.
 */
export function Thumbnail(props: ThumbnailProps) {
  const { path, name, mediaType, sizeBytes = 0, version, className = "", bare = false } = props;
  const box = useRef<HTMLSpanElement>(null);
  const [state, setState] = useState<ThumbnailState>({ kind: "loading" });

  useEffect(() => {
    let current = true;
    setState({ kind: "loading" });
    const stillWanted = () => current;
    const options = mediaType === undefined ? { sizeBytes, stillWanted } : { mediaType, sizeBytes, stillWanted };
    const cancelPlan = whenNearlyVisible(box.current, () => {
      loadThumbnail(path, options).then(
        (src) => {
          // A skipped load only happens once this preview is gone; a null answer from the core
          // means it has no picture for this file.
          if (current) setState(src === null ? { kind: "failed" } : { kind: "ready", src });
        },
        () => {
          if (current) setState({ kind: "failed" });
        },
      );
    });
    return () => {
      current = false;
      cancelPlan();
    };
  }, [path, mediaType, sizeBytes, version]);

  return (
    // A span, so that the preview may sit inside a button.
    <span
      ref={box}
      className={
        bare ? className : `grid place-items-center overflow-hidden bg-charbon text-xs text-muted ${className}`
      }
    >
      {!bare && state.kind === "loading" && <span aria-hidden="true">…</span>}
      {!bare && state.kind === "failed" && <span>Aperçu indisponible</span>}
      {state.kind === "ready" && (
        <img src={state.src} alt={thumbnailAlt(path, name)} loading="lazy" className="size-full object-cover" />
      )}
    </span>
  );
}
