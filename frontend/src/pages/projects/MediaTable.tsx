import type { MediaFile } from "../../services/commands.generated";
import { formatBytes } from "../../shell/format";
import { Badge } from "../../shell/ui";
import { mediaKind } from "./projectModel";

interface ListProps {
  files: MediaFile[];
  selectedId: string | null;
  onSelect: (file: MediaFile) => void;
}

/** The files of the window as a table: name, kind, extension and size; a click opens the detail. */
export function MediaTable({ files, selectedId, onSelect }: ListProps) {
  return (
    <table className="w-full text-left text-sm">
      <thead className="text-xs text-muted">
        <tr>
          <th className="py-2">Fichier</th>
          <th>Type</th>
          <th>Extension</th>
          <th>Taille</th>
        </tr>
      </thead>
      <tbody>
        {files.map((file) => {
          const kind = mediaKind(file.mediaType);
          return (
            <tr
              key={file.id}
              onClick={() => onSelect(file)}
              className={`cursor-pointer border-t border-line ${file.id === selectedId ? "bg-accent/10" : ""}`}
            >
              <td className="py-1.5">
                <button type="button" title={file.filePath} className="text-ink" onClick={() => onSelect(file)}>
                  {file.fileName}
                </button>
                {file.missing && <span className="ml-2 text-xs text-warn">Disparu</span>}
              </td>
              <td>{kind ? <Badge tone={kind.tone}>{kind.label}</Badge> : file.mediaType}</td>
              <td>{file.extension || "—"}</td>
              <td>{formatBytes(file.sizeBytes)}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
