import { Badge, Button } from "../../shell/ui";
import { brandModelLine, capacityText, statusBadge, type MemoryCard } from "./cardsModel";

export type CardList = { kind: "loading" } | { kind: "ready"; cards: MemoryCard[] } | { kind: "error"; text: string };

interface CardListViewProps {
  list: CardList;
  onRetry: () => void;
  onBackup: (card: MemoryCard) => void;
  onError: (card: MemoryCard) => void;
  onEdit: (card: MemoryCard) => void;
  onDelete: (card: MemoryCard) => void;
}

/** The studio's cards, or where their loading stands. */
export function CardListView({ list, onRetry, ...actions }: CardListViewProps) {
  if (list.kind === "loading") return <p className="animate-pulse text-sm text-muted">Chargement du parc…</p>;
  if (list.kind === "error") {
    return (
      <div role="alert" className="flex flex-wrap items-center gap-3 rounded-md border tone-danger px-4 py-3 text-sm">
        <span className="break-words">{list.text}</span>
        <button type="button" className="underline underline-offset-2" onClick={onRetry}>
          Réessayer
        </button>
      </div>
    );
  }
  if (list.cards.length === 0) {
    return <p className="text-sm text-muted">Aucune carte enregistrée. Ajoutez votre première carte ci-dessus.</p>;
  }
  return (
    <div className="glass overflow-x-auto rounded-lg">
      <table className="w-full text-left text-sm">
        <thead className="text-xs text-muted">
          <tr>
            {["Carte", "Capacité", "Sauv.", "Erreurs", "Statut", "Actions"].map((title) => (
              <th key={title} scope="col" className="px-4 py-3 font-medium">
                {title}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {list.cards.map((card) => (
            <CardRow key={card.id} card={card} {...actions} />
          ))}
        </tbody>
      </table>
    </div>
  );
}

function CardRow({
  card,
  onBackup,
  onError,
  onEdit,
  onDelete,
}: { card: MemoryCard } & Omit<CardListViewProps, "list" | "onRetry">) {
  const badge = statusBadge(card.status);
  const small = "px-2 py-1 text-xs";
  return (
    <tr className="border-t border-line">
      <td className="px-4 py-3">
        <p className="font-semibold text-ink">{card.label}</p>
        <p className="text-xs text-muted">{brandModelLine(card)}</p>
      </td>
      <td className="px-4 py-3 tabular-nums">{capacityText(card.capacityGb)}</td>
      <td className="px-4 py-3 tabular-nums">{card.backupCount}</td>
      <td className={`px-4 py-3 tabular-nums ${card.errorCount > 0 ? "text-warn" : ""}`}>{card.errorCount}</td>
      <td className="px-4 py-3">
        <Badge tone={badge.tone}>{badge.label}</Badge>
      </td>
      <td className="px-4 py-3">
        <div className="flex flex-wrap gap-1">
          <Button
            variant="secondary"
            className={small}
            aria-label={`Enregistrer une sauvegarde pour ${card.label}`}
            onClick={() => onBackup(card)}
          >
            + sauv.
          </Button>
          <Button
            variant="secondary"
            className={small}
            aria-label={`Signaler une erreur pour ${card.label}`}
            onClick={() => onError(card)}
          >
            + erreur
          </Button>
          <Button variant="ghost" className={small} aria-label={`Modifier ${card.label}`} onClick={() => onEdit(card)}>
            Modifier
          </Button>
          <Button
            variant="danger"
            className={small}
            aria-label={`Supprimer ${card.label}`}
            onClick={() => onDelete(card)}
          >
            Suppr.
          </Button>
        </div>
      </td>
    </tr>
  );
}
