import { TextField } from "../../components/FormFields";
import { Button, Card } from "../../shell/ui";
import type { FollowupClient } from "./followupModel";

export const EMPTY_FORM = { coupleName: "", eventDate: "", phone: "", notes: "" };
export type ClientForm = typeof EMPTY_FORM;

interface ClientListProps {
  form: ClientForm;
  onEdit: (field: keyof ClientForm) => (value: string) => void;
  onCreate: () => void;
  clients: FollowupClient[];
  selectedId: string | null;
  onSelect: (client: FollowupClient) => void;
}

/** A new client's sheet, then the clients followed, the one shown marked. */
export function ClientList({ form, onEdit, onCreate, clients, selectedId, onSelect }: ClientListProps) {
  return (
    <div className="flex flex-col gap-4">
      <Card title="Nouveau client">
        <div className="flex flex-col gap-3">
          <TextField
            label="Nom du couple *"
            accessibleName="Nom du couple (obligatoire)"
            placeholder="Camille & Julien"
            value={form.coupleName}
            onChange={onEdit("coupleName")}
          />
          <TextField label="Date du mariage" type="date" value={form.eventDate} onChange={onEdit("eventDate")} />
          <TextField label="Téléphone" value={form.phone} onChange={onEdit("phone")} />
          <TextField label="Notes" value={form.notes} onChange={onEdit("notes")} />
          <Button className="self-start" disabled={form.coupleName.trim() === ""} onClick={onCreate}>
            Ajouter
          </Button>
        </div>
      </Card>
      <ul aria-label="Clients suivis" className="flex flex-col gap-1.5">
        {clients.map((client) => (
          <li key={client.id}>
            <button
              type="button"
              aria-pressed={client.id === selectedId}
              onClick={() => onSelect(client)}
              className={`w-full rounded-md border px-3 py-2 text-left text-sm transition ${
                client.id === selectedId
                  ? "border-accent/60 bg-accent/10 text-ink"
                  : "border-line hover-surface text-soft"
              }`}
            >
              <span className="block truncate font-medium" title={client.coupleName}>
                {client.coupleName}
              </span>
              <span className="block text-xs text-muted">{client.eventDate}</span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}
