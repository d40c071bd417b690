// The memory card log as the page shows it: the statuses and their badges, and the lines of a card.

import type { BadgeTone } from "../../shell/ui";
import type { CommandArguments, MemoryCard } from "../../services/commands.generated";

export type { MemoryCard };
export type CardStatus = "ok" | "surveiller" | "remplacer" | "retiree";
export type NewCardForm = CommandArguments["create_memory_card"];

export const CARD_STATUSES: ReadonlyArray<{ value: CardStatus; label: string; tone: BadgeTone }> = [
  { value: "ok", label: "OK", tone: "success" },
  { value: "surveiller", label: "À surveiller", tone: "warning" },
  { value: "remplacer", label: "À remplacer", tone: "danger" },
  { value: "retiree", label: "Retirée du parc", tone: "neutral" },
];

/** The badge of a status; a word the page does not know shows as itself. */
export function statusBadge(status: string): { label: string; tone: BadgeTone } {
  return CARD_STATUSES.find((known) => known.value === status) ?? { label: status, tone: "neutral" };
}

export const INITIAL_CARD_FORM: NewCardForm = {
  label: "",
  brand: "",
  model: "",
  capacityGb: 0,
  internalNumber: "",
  purchaseDate: "",
  notes: "",
};

/** Brand and model joined by " · ", the empty ones left out; "—" when both are empty. */
export function brandModelLine(card: Pick<MemoryCard, "brand" | "model">): string {
  const parts = [card.brand, card.model].filter((part) => part !== "");
  return parts.length === 0 ? "—" : parts.join(" · ");
}

export function capacityText(capacityGb: number): string {
  return capacityGb === 0 ? "—" : `${capacityGb} Go`;
}

/** The arguments of `update_memory_card` from the edited copy: every field sent back as it is. */
export function updateArguments(card: MemoryCard): CommandArguments["update_memory_card"] {
  const { id, label, brand, model, capacityGb, internalNumber, purchaseDate, status, notes } = card;
  return { id, label, brand, model, capacityGb, internalNumber, purchaseDate, status, notes };
}
