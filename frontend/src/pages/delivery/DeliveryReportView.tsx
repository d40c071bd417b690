import { Badge, Card } from "../../shell/ui";
import { TextWithPaths } from "../../components/FolderPath";
import { conformityLook, itemStatusLook, type DeliveryItem, type DeliveryReport } from "./deliveryModel";

const COLOUR = { safe: "text-safe", warn: "text-warn", danger: "text-danger" } as const;
const BANNER = { safe: "border-l-safe", warn: "border-l-warn", danger: "border-l-danger" } as const;

/** The outcome of a check: conformity, each deliverable's line, what to add before sending. */
export function DeliveryReportView({ report }: { report: DeliveryReport }) {
  const conformity = conformityLook(report.conformity);
  return (
    <>
      <div
        className={`glass flex items-center justify-between gap-3 rounded-lg border-l-4 px-4 py-3 ${BANNER[conformity.colour]}`}
      >
        <p className={`font-medium ${COLOUR[conformity.colour]}`}>Livraison {conformity.label.toLowerCase()}</p>
        <Badge tone={conformity.badge}>{conformity.label}</Badge>
      </div>
      <Card title="Checklist des livrables">
        <ul className="flex flex-col divide-y divide-line">
          {report.items.map((item) => (
            <DeliveryItemLine key={item.key} item={item} />
          ))}
        </ul>
      </Card>
      {report.missingRequired.length > 0 && (
        <Card title="Actions recommandées avant envoi">
          <ul className="flex flex-col gap-1 text-sm">
            {report.missingRequired.map((label) => (
              <li key={label}>
                <span className="text-danger">✕</span> Ajouter : {label}
              </li>
            ))}
          </ul>
        </Card>
      )}
      <p className="text-xs text-muted">Rapport de conformité enregistré dans l'historique du studio.</p>
    </>
  );
}

function DeliveryItemLine({ item }: { item: DeliveryItem }) {
  const status = itemStatusLook(item.status);
  return (
    <li className="flex items-start gap-3 py-2 text-sm">
      <span aria-hidden="true" className={`w-4 shrink-0 font-bold ${COLOUR[status.colour]}`}>
        {status.mark}
      </span>
      <div className="min-w-0 flex-1">
        <p className="text-ink">{item.label}</p>
        {item.qualificationMessage !== "" && (
          <p className="text-xs break-words text-muted">
            <TextWithPaths text={item.qualificationMessage} />
          </p>
        )}
      </div>
      <span className="shrink-0 text-xs text-muted">{item.required ? "requis" : "optionnel"}</span>
      <span className="shrink-0 text-xs text-soft">{item.foundCount} fichier(s)</span>
      <Badge tone={status.badge}>{status.label}</Badge>
    </li>
  );
}
