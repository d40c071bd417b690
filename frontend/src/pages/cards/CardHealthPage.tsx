import { useCallback, useEffect, useRef, useState } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { fieldEditor, NumberField, TextField } from "../../components/FormFields";
import { PageLayout } from "../../components/PageLayout";
import { callCommand } from "../../services/bridge";
import { failureText } from "../../services/ui";
import { useTask } from "../../services/useCommand";
import { Button, Card } from "../../shell/ui";
import { CardEditDialog } from "./CardEditDialog";
import { CardListView, type CardList } from "./CardList";
import { INITIAL_CARD_FORM, updateArguments, type MemoryCard, type NewCardForm } from "./cardsModel";

/** The studio's log of memory cards; the core keeps the records and escalates their status. */
export function CardHealthPage() {
  const [list, setList] = useState<CardList>({ kind: "loading" });
  const [form, setForm] = useState<NewCardForm>(INITIAL_CARD_FORM);
  const [editing, setEditing] = useState<MemoryCard | null>(null);
  const [deleting, setDeleting] = useState<MemoryCard | null>(null);
  // Changes to different cards may follow one another before the first is answered: none is refused.
  const changes = useTask<true>({ failureText, exclusive: false });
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
    const sent = await changes.run(async () => {
      await send();
      return true;
    });
    if (sent !== true) return false;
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
    <PageLayout
      width="6xl"
      eyebrow="Sécurité & organisation"
      title="Carnet de Santé des Cartes"
      subtitle="Suivez votre parc de cartes SD/CF : usage, erreurs et statut. Le statut s'escalade automatiquement selon les erreurs enregistrées."
    >
      <Card title="Ajouter une carte">
        <div className="grid gap-4 sm:grid-cols-2 md:grid-cols-3">
          <TextField label="Libellé *" placeholder="SanDisk #1" value={form.label} onChange={edit("label")} />
          <TextField label="Marque" placeholder="SanDisk" value={form.brand} onChange={edit("brand")} />
          <TextField label="Modèle" placeholder="Extreme Pro" value={form.model} onChange={edit("model")} />
          <NumberField
            label="Capacité (Go)"
            min={0}
            emptyWhenZero
            value={form.capacityGb}
            onChange={edit("capacityGb")}
          />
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
      {editing !== null && (
        <CardEditDialog card={editing} onSave={(edited) => void save(edited)} onClose={() => setEditing(null)} />
      )}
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
    </PageLayout>
  );
}
