import { useState } from "react";
import { ModalPanel } from "../../components/ConfirmDialog";
import { FIELD_CLASS, FieldBox } from "../../components/FormFields";
import { INITIAL_FOCUS_ATTRIBUTE } from "../../components/focusTrap";
import { Button } from "../../shell/ui";
import { CARD_STATUSES, type MemoryCard } from "./cardsModel";

// The card's maker and model, each named by its placeholder.
const MAKER_FIELDS = [
  { field: "brand", name: "Marque" },
  { field: "model", name: "Modèle" },
] as const;

interface CardEditDialogProps {
  card: MemoryCard;
  onSave: (edited: MemoryCard) => void;
  onClose: () => void;
}

/**
 * Edits a copy of a card. The label is not checked here: the core stores what it receives. A click
 * on the veil or Escape closes without saving; the keyboard stays inside until it closes.
 */
export function CardEditDialog({ card, onSave, onClose }: CardEditDialogProps) {
  const [edited, setEdited] = useState<MemoryCard>(card);
  const edit = (field: "label" | "status" | "brand" | "model" | "notes") => (event: { target: { value: string } }) =>
    setEdited((current) => ({ ...current, [field]: event.target.value }));

  return (
    <ModalPanel
      labelling={{ "aria-label": `Modifier ${card.label}` }}
      className="w-[32rem] max-w-[95%] gap-4"
      onDismiss={onClose}
    >
      <h2 className="text-sm font-semibold text-ink">Modifier la carte</h2>
      <div className="grid gap-3 sm:grid-cols-2">
        <FieldBox>
          <input
            aria-label="Libellé"
            value={edited.label}
            onChange={edit("label")}
            className={FIELD_CLASS}
            {...{ [INITIAL_FOCUS_ATTRIBUTE]: "" }}
          />
        </FieldBox>
        <select aria-label="Statut" value={edited.status} onChange={edit("status")} className={FIELD_CLASS}>
          {CARD_STATUSES.map((status) => (
            <option key={status.value} value={status.value}>
              {status.label}
            </option>
          ))}
        </select>
        {MAKER_FIELDS.map(({ field, name }) => (
          <FieldBox key={field}>
            <input
              aria-label={name}
              placeholder={name}
              value={edited[field]}
              onChange={edit(field)}
              className={FIELD_CLASS}
            />
          </FieldBox>
        ))}
        <FieldBox className="sm:col-span-2">
          <textarea
            aria-label="Notes"
            placeholder="Notes"
            rows={3}
            value={edited.notes}
            onChange={edit("notes")}
            className={`${FIELD_CLASS} resize-none`}
          />
        </FieldBox>
      </div>
      <div className="flex justify-end gap-2">
        <Button variant="ghost" onClick={onClose}>
          Annuler
        </Button>
        <Button onClick={() => onSave(edited)}>Enregistrer</Button>
      </div>
    </ModalPanel>
  );
}
