import { formatDateTime } from "../../shell/format";
import { Button, Card } from "../../shell/ui";
import {
  ATTENTION_LIMIT,
  deliveryStatusLabel,
  reportHref,
  type DashboardSummary,
  type DeliveryAttention,
  type LoadState,
} from "./dashboardModel";

export const DELIVERY_REVIEW_ID = "delivery-review";

interface DeliveryReviewProps {
  load: LoadState;
  summary: DashboardSummary | null;
  onOpen: (href: string) => void;
  onCheck: (projectId: string) => void;
}

function AttentionLine({
  entry,
  onOpen,
  onCheck,
}: { entry: DeliveryAttention } & Omit<DeliveryReviewProps, "load" | "summary">) {
  const { reportId } = entry;
  return (
    <li className="flex flex-wrap items-center justify-between gap-3 py-3">
      <div className="min-w-0 text-sm">
        <p>
          <strong className="font-semibold text-ink">{entry.name}</strong>{" "}
          <span className="text-warn">{deliveryStatusLabel(entry.status)}</span>
        </p>
        {entry.checkedAt && <p className="text-xs text-muted">Dernier rapport : {formatDateTime(entry.checkedAt)}</p>}
      </div>
      <div className="flex shrink-0 items-center gap-2">
        {reportId && (
          <Button variant="secondary" onClick={() => onOpen(reportHref(entry.projectId, reportId))}>
            Consulter le rapport
          </Button>
        )}
        <Button variant="ghost" onClick={() => onCheck(entry.projectId)}>
          Vérifier ce projet
        </Button>
      </div>
    </li>
  );
}

function ReviewBody({ load, summary, onOpen, onCheck }: DeliveryReviewProps) {
  if (load === "loading") return <p className="text-sm text-muted">Chargement des contrôles…</p>;
  if (load === "error" || !summary) return null;
  const { deliveries, deliveryAttention } = summary;
  return (
    <>
      <p className="font-mono text-xs text-soft">
        {deliveries.conformant} contrôle(s) conforme(s) · {deliveries.checking} en cours.
      </p>
      {deliveryAttention.length === 0 ? (
        <p className="text-sm text-muted">Aucun contrôle à prévoir parmi les projets actifs enregistrés.</p>
      ) : (
        <ul className="divide-y divide-line">
          {deliveryAttention.map((entry) => (
            <AttentionLine key={entry.projectId} entry={entry} onOpen={onOpen} onCheck={onCheck} />
          ))}
        </ul>
      )}
      {deliveryAttention.length === ATTENTION_LIMIT && (
        <p className="text-xs text-muted">
          Les 20 premiers projets à examiner sont affichés. Les compteurs couvrent tous les projets actifs.
        </p>
      )}
    </>
  );
}

/** The projects whose delivery must be checked (again), with the way to their last report. */
export function DeliveryReview(props: DeliveryReviewProps) {
  return (
    <section id={DELIVERY_REVIEW_ID} aria-label="Contrôles de livraison" className="scroll-mt-20">
      <Card>
        <div className="flex flex-col gap-3">
          <h2 className="text-lg font-semibold text-ink">Contrôles de livraison</h2>
          <p className="text-sm leading-relaxed text-muted">
            État du dernier contrôle enregistré. Une modification détectée par inventaire ou une opération sur les
            fichiers impose un nouveau contrôle. Les modifications externes non inventoriées ne sont pas surveillées
            automatiquement.
          </p>
          <ReviewBody {...props} />
        </div>
      </Card>
    </section>
  );
}
