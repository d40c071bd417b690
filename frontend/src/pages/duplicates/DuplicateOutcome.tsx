import { TextWithPaths } from "../../components/FolderPath";
import { formatBytes } from "../../shell/format";
import { Card, StatTile } from "../../shell/ui";
import type { DuplicateReport, QuarantineResult } from "./duplicatesModel";

/** The analysis in four figures. */
export function DuplicateFigures({ report }: { report: DuplicateReport }) {
  return (
    <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
      <StatTile label="Fichiers analysés" value={report.totalFiles} />
      <StatTile label="Groupes de doublons" value={report.duplicateGroups} />
      <StatTile label="Fichiers redondants" value={report.redundantFiles} />
      <StatTile label="Espace récupérable" value={formatBytes(report.recoverableBytes)} />
    </div>
  );
}

/** What a quarantine moved, and what it could not. */
export function QuarantineResultCard({ result }: { result: QuarantineResult }) {
  const partial = result.failed > 0;
  return (
    <Card>
      <div role="status" className="flex flex-col gap-1 text-sm">
        <p className={partial ? "text-warn" : "text-safe"}>
          {`${partial ? "Quarantaine partielle :" : "✓"} ${result.moved} fichier(s) mis en quarantaine`}
        </p>
        <p className="text-soft">
          <TextWithPaths
            text={`Déplacés vers ${result.quarantineDir}. Un manifeste y permet de les restaurer. Aucun fichier n'a été supprimé.`}
          />
        </p>
        {partial && <p className="text-danger">{`${result.failed} échec(s).`}</p>}
      </div>
    </Card>
  );
}
