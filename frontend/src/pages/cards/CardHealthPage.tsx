import { useCallback, useEffect, useRef, useState } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { fieldEditor, NumberField, TextField } from "../../components/FormFields";
import { callCommand } from "../../services/bridge";
import { failureText, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import { CardEditDialog } from "./CardEditDialog";
import { brandModelLine, capacityText, INITIAL_CARD_FORM, statusBadge, updateArguments, type MemoryCard, type NewCardForm } from "./cardsModel";

type CardList = { kind: "loading" } | { kind: "ready"; cards: MemoryCard[] } | { kind: "error"; text: string };

/** The studio's log of memory cards; the core keeps the records and escalates their status. */
export function CardHealthPage() {
  const [list, setList] = useState<CardList>({ kind: "loading" });
  const [form, setForm] = useState<NewCardForm>(INITIAL_CARD_FORM);
  const [editing, setEditing] = useState<MemoryCard | null>(null);
  const [deleting, setDeleting] = useState<MemoryCard | null>(null);
  const { error: showError } = useToast();
  const shown = useRef(true);

  const load = useCallback(async () => {
    try {
      const cards = await callCommand("list_memory_cards");
      if (shown.current) setList({ kind: "ready", cards });
    } catch (failure) {
      if (shown.current) setList({ kind: "error", text: failureText(failure) });
    }
  }, []);

  useEffect(() => {
    shown.current = true;
    void load();
    return () => {
      shown.current = false;
    };
  }, [load]);

  /** A change, then the whole list again; a refused change leaves the list as it was. */
  const change = async (send: () => Promise<unknown>): Promise<boolean> => {
    try {
      await send();
    } catch (failure) {
      showError("Erreur", failureText(failure));
      return false;
    }
    await load();
    return true;
  };

  const edit = fieldEditor(setForm);

  const add = async () => {
    if (form.label.trim() === "") return;
    if (await change(() => callCommand("create_memory_card", form))) setForm(INITIAL_CARD_FORM);
  };

  const save = async (edited: MemoryCard) => {
    if (await change(() => callCommand("update_memory_card", updateArguments(edited)))) setEditing(null);
  };

  const remove = (card: MemoryCard) => {
    setDeleting(null);
    void change(() => callCommand("delete_memory_card", { id: card.id }));
  };

  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Sécurité & organisation"
        title="Carnet de Santé des Cartes"
        subtitle="Suivez votre parc de cartes SD/CF : usage, erreurs et statut. Le statut s'escalade automatiquement selon les erreurs enregistrées."
      />
      <Card title="Ajouter une carte">
        <div className="grid gap-4 sm:grid-cols-2 md:grid-cols-3">
          <TextField label="Libellé *" placeholder="SanDisk #1" value={form.label} onChange={edit("label")} />
          <TextField label="Marque" placeholder="SanDisk" value={form.brand} onChange={edit("brand")} />
          <TextField label="Modèle" placeholder="Extreme Pro" value={form.model} onChange={edit("model")} />
          <NumberField label="Capacité (Go)" min={0} emptyWhenZero value={form.capacityGb} onChange={edit("capacityGb")} />
          <TextField label="N° interne" value={form.internalNumber} onChange={edit("internalNumber")} />
          <TextField label="Date d'achat" type="date" value={form.purchaseDate} onChange={edit("purchaseDate")} />
        </div>
        <Button className="mt-4" icon="check" disabled={form.label.trim() === ""} onClick={() => void add()}>
          Ajouter au parc
        </Button>
      </Card>
      <CardListView
        list={list}
        onRetry={() => {
          setList({ kind: "loading" });
          void load();
        }}
        onBackup={(card) => void change(() => callCommand("record_card_backup", { id: card.id }))}
        onError={(card) => void change(() => callCommand("record_card_error", { id: card.id }))}
        onEdit={setEditing}
        onDelete={setDeleting}
      />
      {editing !== null && <CardEditDialog card={editing} onSave={(edited) => void save(edited)} onClose={() => setEditing(null)} />}
      {deleting !== null && (
        <ConfirmDialog
          danger
          title="Retirer cette carte du carnet ?"
          message={`La carte « ${deleting.label} » sera supprimée du parc. Action journalisée.`}
          confirmLabel="Supprimer"
          onConfirm={() => remove(deleting)}
          onCancel={() => setDeleting(null)}
        />
      )}
    </div>
  );
}

interface CardListViewProps {
  list: CardList;
  onRetry: () => void;
  onBackup: (card: MemoryCard) => void;
  onError: (card: MemoryCard) => void;
  onEdit: (card: MemoryCard) => void;
  onDelete: (card: MemoryCard) => void;
}

function CardListView({ list, onRetry, ...actions }: CardListViewProps) {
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

function CardRow({ card, onBackup, onError, onEdit, onDelete }: { card: MemoryCard } & Omit<CardListViewProps, "list" | "onRetry">) {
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
          <Button variant="secondary" className={small} aria-label={`Enregistrer une sauvegarde pour ${card.label}`} onClick={() => onBackup(card)}>
            + sauv.
          </Button>
          <Button variant="secondary" className={small} aria-label={`Signaler une erreur pour ${card.label}`} onClick={() => onError(card)}>
            + erreur
          </Button>
          <Button variant="ghost" className={small} aria-label={`Modifier ${card.label}`} onClick={() => onEdit(card)}>
            Modifier
          </Button>
          <Button variant="danger" className={small} aria-label={`Supprimer ${card.label}`} onClick={() => onDelete(card)}>
            Suppr.
          </Button>
        </div>
      </td>
    </tr>
  );
}
