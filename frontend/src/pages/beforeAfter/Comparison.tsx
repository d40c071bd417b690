import { useEffect, useState } from "react";
import { loadThumbnail } from "../../services/ui";

/** The last component of a path: the picture's name for its alternative text. */
function pictureName(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

/**
 * The thumbnail of one side of the pair, asked again whenever the side's path changes: null while
 * it is asked, and for good when the core cannot make it (that side then simply stays empty).
 */
function useSideThumbnail(path: string): string | null {
  const [picture, setPicture] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    setPicture(null);
    loadThumbnail(path, { mediaType: "photo", stillWanted: () => current }).then(
      (src) => current && setPicture(src),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [path]);
  return picture;
}

/** The retouched picture under the original, the original cut at the separation. */
export function Comparison({ before, after, slider }: { before: string; after: string; slider: number }) {
  const beforePicture = useSideThumbnail(before);
  const afterPicture = useSideThumbnail(after);
  return (
    <div className="relative aspect-[4/3] w-full max-w-2xl overflow-hidden rounded-md border border-line">
      {afterPicture !== null && (
        <img src={afterPicture} alt={pictureName(after)} className="absolute inset-0 h-full w-full object-cover" />
      )}
      {beforePicture !== null && (
        <div className="absolute inset-0" style={{ clipPath: `inset(0 ${100 - slider}% 0 0)` }}>
          <img src={beforePicture} alt={pictureName(before)} className="h-full w-full object-cover" />
        </div>
      )}
      <div className="absolute inset-y-0 w-0.5 bg-white" style={{ left: `${slider}%` }} />
      <span className="absolute top-2 left-2 rounded bg-black/60 px-2 py-0.5 text-xs text-white">Avant</span>
      <span className="absolute top-2 right-2 rounded bg-black/60 px-2 py-0.5 text-xs text-white">Après</span>
    </div>
  );
}
