import { Button } from "../../shell/ui";
import { fileName, stars, type Marker } from "./demoReelModel";

const COLUMNS = ["Vidéo", "Début", "Fin", "Type", "Score", "Note"];

/** The marked passages in list order, each with its remove button. */
export function MarkerTable({ markers, onRemove }: { markers: readonly Marker[]; onRemove: (index: number) => void }) {
  return (
    <div className="overflow-auto rounded-md border border-line">
      <table className="w-full border-collapse text-left text-sm">
        <thead className="bg-panel text-xs text-muted">
          <tr>
            {COLUMNS.map((column) => (
              <th key={column} scope="col" className="px-3 py-2 font-medium">
                {column}
              </th>
            ))}
            <th scope="col" className="px-3 py-2">
              <span className="sr-only">Retirer</span>
            </th>
          </tr>
        </thead>
        <tbody className="divide-y divide-line">
          {markers.map((marker, index) => (
            // A passage may be listed twice as it was; its place tells the rows apart.
            <tr key={`${index}:${marker.file}:${marker.start}`}>
              <td className="px-3 py-2 font-mono text-xs whitespace-nowrap text-ink">{fileName(marker.file)}</td>
              <td className="px-3 py-2 font-mono text-xs text-ink tabular-nums">{marker.start}</td>
              <td className="px-3 py-2 font-mono text-xs text-ink tabular-nums">
                {marker.end !== "" ? marker.end : "—"}
              </td>
              <td className="px-3 py-2 whitespace-nowrap text-soft">{marker.kind}</td>
              <td className="px-3 py-2 whitespace-nowrap text-champagne" aria-label={`${marker.score} sur 5`}>
                {stars(marker.score)}
              </td>
              <td className="px-3 py-2 break-words text-soft">{marker.note}</td>
              <td className="px-3 py-2 text-right">
                <Button variant="ghost" aria-label={`Retirer le passage ${index + 1}`} onClick={() => onRemove(index)}>
                  ✕
                </Button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
