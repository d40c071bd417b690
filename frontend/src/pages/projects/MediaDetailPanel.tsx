import { useEffect, useState } from "react";
import { callCommand } from "../../services/bridge";
import type { MediaExif, MediaFile } from "../../services/commands.generated";
import { formatBytes } from "../../shell/format";
import { exifRows, hasUsableExif, kindLabel } from "./projectModel";
import { thumbnailOf } from "./useGridThumbnails";

/** One file: its picture when the core has one, its size and kind, and the EXIF data it holds. */
export function DetailPanel({ file, onClose }: { file: MediaFile; onClose: () => void }) {
  const [picture, setPicture] = useState<string | null>(null);
  const [exif, setExif] = useState<MediaExif | null>(null);
  const [reading, setReading] = useState(true);

  useEffect(() => {
    let current = true;
    thumbnailOf(file).then(
      (url) => current && setPicture(url),
      () => undefined,
    );
    callCommand("read_media_exif", { fileId: file.id })
      .then(
        (read) => current && setExif(read),
        () => undefined,
      )
      .finally(() => current && setReading(false));
    return () => {
      current = false;
    };
  }, [file]);

  const rows: Array<[string, string]> = [
    ["Type", kindLabel(file.mediaType)],
    ["Extension", file.extension || "—"],
    ["Taille", formatBytes(file.sizeBytes)],
  ];
  return (
    <aside className="glass flex w-72 shrink-0 flex-col gap-3 rounded-lg p-4 text-sm" aria-label="Détail">
      <div className="flex items-center justify-between">
        <h3 className="font-semibold text-ink">Détail</h3>
        <button
          type="button"
          aria-label="Fermer le détail"
          title="Fermer"
          onClick={onClose}
          className="text-muted hover:text-ink"
        >
          ✕
        </button>
      </div>
      <div className="grid aspect-[4/3] place-items-center overflow-hidden rounded-md bg-charbon text-xs text-muted">
        {picture ? (
          <img src={picture} alt="" className="size-full object-contain" />
        ) : (
          `${kindLabel(file.mediaType)} — pas d'aperçu`
        )}
      </div>
      <p className="truncate font-semibold text-ink" title={file.filePath}>
        {file.fileName}
      </p>
      <Rows rows={rows} />
      <h4 className="font-semibold text-ink">Métadonnées</h4>
      {reading && <p className="animate-pulse text-muted">Lecture EXIF…</p>}
      {!reading && !hasUsableExif(exif) && (
        <p className="text-muted">Aucune métadonnée EXIF exploitable pour ce fichier.</p>
      )}
      {!reading && exif && hasUsableExif(exif) && <Rows rows={exifRows(exif)} />}
    </aside>
  );
}

function Rows({ rows }: { rows: Array<[string, string]> }) {
  return (
    <dl className="flex flex-col gap-1">
      {rows.map(([label, value]) => (
        <div key={label} className="flex justify-between gap-3">
          <dt className="text-muted">{label}</dt>
          <dd className="min-w-0 text-right break-words text-ink">{value}</dd>
        </div>
      ))}
    </dl>
  );
}
