import { useRef, useState, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import { dialogHost } from "../../components/ConfirmDialog";
import { FIELD_CLASS } from "../../components/FormFields";
import { INITIAL_FOCUS_ATTRIBUTE, useFocusTrap } from "../../components/focusTrap";
import { Button } from "../../shell/ui";
import { CARD_STATUSES, type MemoryCard } from "./cardsModel";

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
  const panel = useRef<HTMLDivElement>(null);
  const onKeyDown = useFocusTrap(panel, onClose);
  const edit = (field: "label" | "status" | "brand" | "model" | "notes") => (event: { target: { value: string } }) =>
    setEdited((current) => ({ ...current, [field]: event.target.value }));

  const closeOnVeil = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onClose();
  };

  return createPortal(
    <div className="fixed inset-0 z-50 grid place-items-center bg-black/70 p-4" onClick={closeOnVeil}>
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={`Modifier ${card.label}`}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        className="flex w-[32rem] max-w-[95%] flex-col gap-4 rounded-lg border border-line bg-panel p-5 outline-none"
      >
        <h2 className="text-sm font-semibold text-ink">Modifier la carte</h2>
        <div className="grid gap-3 sm:grid-cols-2">
          <input aria-label="Libellé" value={edited.label} onChange={edit("label")} className={FIELD_CLASS} {...{ [INITIAL_FOCUS_ATTRIBUTE]: "" }} />
          <select aria-label="Statut" value={edited.status} onChange={edit("status")} className={FIELD_CLASS}>
            {CARD_STATUSES.map((status) => (
              <option key={status.value} value={status.value}>
                {status.label}
              </option>
            ))}
          </select>
          <input aria-label="Marque" placeholder="Marque" value={edited.brand} onChange={edit("brand")} className={FIELD_CLASS} />
          <input aria-label="Modèle" placeholder="Modèle" value={edited.model} onChange={edit("model")} className={FIELD_CLASS} />
          <textarea
            aria-label="Notes"
            placeholder="Notes"
            rows={3}
            value={edited.notes}
            onChange={edit("notes")}
            className={`${FIELD_CLASS} resize-none sm:col-span-2`}
          />
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={onClose}>
            Annuler
          </Button>
          <Button onClick={() => onSave(edited)}>Enregistrer</Button>
        </div>
      </div>
    </div>,
    dialogHost(),
  );
}
