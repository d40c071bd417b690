import { useEffect, useRef, useState } from "react";
import { loadThumbnail } from "../../services/ui";

type ThumbnailState = { kind: "loading" } | { kind: "ready"; src: string } | { kind: "failed" };

interface PictureThumbnailProps {
  path: string;
  name?: string;
  mediaType?: string;
  sizeBytes?: number;
  className?: string;
}

/** The alternative text: the given name, else the path's last component, else "Photo". */
export function thumbnailAlt(path: string, name?: string): string {
  if (name) return name;
  const last = path.split(/[\\/]/).pop() ?? "";
  return last !== "" ? last : "Photo";
}

/**
 * A picture's preview, asked of the core only once it comes within 200 pixels of the visible
 * area, through the queue shared by every thumbnail of the interface.
 */
export function PictureThumbnail({ path, name, mediaType, sizeBytes = 0, className = "" }: PictureThumbnailProps) {
  const box = useRef<HTMLSpanElement>(null);
  const [state, setState] = useState<ThumbnailState>({ kind: "loading" });

  useEffect(() => {
    let current = true;
    setState({ kind: "loading" });
    const load = () => {
      const stillWanted = () => current;
      const options = mediaType === undefined ? { sizeBytes, stillWanted } : { mediaType, sizeBytes, stillWanted };
      loadThumbnail(path, options).then(
        (src) => {
          if (current && src !== null) setState({ kind: "ready", src });
        },
        () => {
          if (current) setState({ kind: "failed" });
        },
      );
    };
    const element = box.current;
    if (typeof IntersectionObserver === "undefined" || element === null) {
      load();
      return () => {
        current = false;
      };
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
    return () => {
      current = false;
      observer.disconnect();
    };
  }, [path, mediaType, sizeBytes]);

  return (
    // A span, so that the preview may sit inside a button.
    <span ref={box} className={`grid place-items-center overflow-hidden bg-black/20 text-xs text-muted ${className}`}>
      {state.kind === "loading" && <span aria-hidden="true">…</span>}
      {state.kind === "failed" && <span>Aperçu indisponible</span>}
      {state.kind === "ready" && (
        <img src={state.src} alt={thumbnailAlt(path, name)} loading="lazy" className="size-full object-cover" />
      )}
    </span>
  );
}
