import { useEffect, useRef, useState } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { TextField } from "../../components/FormFields";
import { callCommand } from "../../services/bridge";
import { errorText, failureText, useToast } from "../../services/ui";
import { Badge, Button, Card, PageHeader } from "../../shell/ui";
import { FollowupStepCard } from "./FollowupStepCard";
import {
  FOLLOWUP_STEPS,
  parseSteps,
  readTemplates,
  sentCount,
  smsLink,
  stepState,
  toggleSent,
  whatsappLink,
  withNote,
  writeTemplates,
  fillTemplate,
  type FollowupClient,
  type Steps,
  type Templates,
} from "./followupModel";

const EMPTY_FORM = { coupleName: "", eventDate: "", phone: "", notes: "" };

/** Prepares each client message and opens it in the messaging application; the program never sends. */
export function FollowupPage() {
  const [clients, setClients] = useState<FollowupClient[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [steps, setSteps] = useState<Steps>({});
  const [templates, setTemplates] = useState<Templates>(readTemplates);
  const [form, setForm] = useState(EMPTY_FORM);
  const [deleting, setDeleting] = useState<FollowupClient | null>(null);
  const { error: showError } = useToast();
  const shown = useRef(true);
  const selected = clients.find((client) => client.id === selectedId) ?? null;

  useEffect(() => {
    shown.current = true;
    callCommand("list_followup_clients").then(
      (list) => shown.current && setClients(list),
      (failure: unknown) => shown.current && showError("Erreur", failureText(failure)),
    );
    return () => {
      shown.current = false;
    };
  }, [showError]);

  const select = (client: FollowupClient) => {
    setSelectedId(client.id);
    setSteps(parseSteps(client.stepsJson));
  };

  const storeSteps = async (changed: Steps) => {
    setSteps(changed);
    if (selected === null) return;
    const stepsJson = JSON.stringify(changed);
    try {
      await callCommand("update_followup_steps", { id: selected.id, stepsJson });
      if (shown.current) setClients((list) => list.map((client) => (client.id === selected.id ? { ...client, stepsJson } : client)));
    } catch (failure) {
      showError("Erreur", `Enregistrement du suivi impossible : ${failureText(failure)}`);
    }
  };

  const create = async () => {
    try {
      const created = await callCommand("create_followup_client", form);
      setClients((list) => [created, ...list]);
      setForm(EMPTY_FORM);
      select(created);
    } catch (failure) {
      showError("Erreur", failureText(failure));
    }
  };

  const remove = async (client: FollowupClient) => {
    setDeleting(null);
    try {
      await callCommand("delete_followup_client", { id: client.id });
      setClients((list) => list.filter((one) => one.id !== client.id));
      if (selectedId === client.id) setSelectedId(null);
    } catch (failure) {
      showError("Erreur", failureText(failure));
    }
  };

  const editTemplate = (key: string, text: string) => {
    const next = { ...templates, [key]: text };
    setTemplates(next);
    writeTemplates(next);
  };

  const open = async (client: FollowupClient, key: string, channel: "whatsapp" | "sms") => {
    if (client.phone.trim() === "") {
      showError("Erreur", "Renseignez un téléphone pour ce client afin d'ouvrir la messagerie.");
      return;
    }
    const message = fillTemplate(templates[key] ?? "", client);
    const url = channel === "whatsapp" ? whatsappLink(client.phone, message) : smsLink(client.phone, message);
    try {
      await callCommand("open_message_link", { url });
    } catch (failure) {
      showError("Erreur", errorText(failure));
    }
  };

  const copy = async (message: string): Promise<boolean> => {
    try {
      await navigator.clipboard.writeText(message);
      return true;
    } catch {
      showError("Erreur", "Copie impossible — sélectionnez et copiez le texte manuellement.");
      return false;
    }
  };

  const edit = (field: keyof typeof EMPTY_FORM) => (value: string) => setForm((current) => ({ ...current, [field]: value }));

  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Vidéo & marketing"
        title="Assistant de Suivi Client"
        subtitle="Ouvre WhatsApp / SMS avec le message pré-rempli et calcule les échéances selon la date du mariage. L'application n'envoie jamais — elle prépare, vous relisez et appuyez sur envoyer."
      />
      <div className="grid gap-5 lg:grid-cols-[20rem_1fr]">
        <div className="flex flex-col gap-4">
          <Card title="Nouveau client">
            <div className="flex flex-col gap-3">
              <TextField
                label="Nom du couple *"
                accessibleName="Nom du couple (obligatoire)"
                placeholder="Camille & Julien"
                value={form.coupleName}
                onChange={edit("coupleName")}
              />
              <TextField label="Date du mariage" type="date" value={form.eventDate} onChange={edit("eventDate")} />
              <TextField label="Téléphone" value={form.phone} onChange={edit("phone")} />
              <TextField label="Notes" value={form.notes} onChange={edit("notes")} />
              <Button className="self-start" disabled={form.coupleName.trim() === ""} onClick={() => void create()}>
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
                  onClick={() => select(client)}
                  className={`w-full rounded-md border px-3 py-2 text-left text-sm transition ${
                    client.id === selectedId ? "border-accent/60 bg-accent/10 text-ink" : "border-line hover-surface text-soft"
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
        {selected === null ? (
          <p className="text-sm text-muted">Sélectionnez ou créez un client pour voir sa timeline de suivi.</p>
        ) : (
          <div className="flex min-w-0 flex-col gap-3">
            <div className="flex flex-wrap items-center gap-3">
              <div className="min-w-0">
                <h2 className="truncate text-lg font-semibold text-ink" title={selected.coupleName}>
                  {selected.coupleName}
                </h2>
                <p className="text-sm text-muted">
                  {selected.eventDate === "" ? "date non renseignée" : selected.eventDate} · {selected.phone === "" ? "sans téléphone" : selected.phone}
                </p>
              </div>
              <div className="ml-auto flex items-center gap-2">
                <Badge tone="accent">{`${sentCount(steps)}/${FOLLOWUP_STEPS.length} envoyés`}</Badge>
                <Button variant="danger" className="px-3 py-1.5 text-xs" onClick={() => setDeleting(selected)}>
                  Supprimer
                </Button>
              </div>
            </div>
            {FOLLOWUP_STEPS.map((step, index) => (
              <FollowupStepCard
                key={step.key}
                position={index + 1}
                step={step}
                state={stepState(steps, step.key)}
                client={selected}
                template={templates[step.key] ?? step.template}
                today={new Date()}
                onTemplate={(text) => editTemplate(step.key, text)}
                onToggleSent={() => void storeSteps(toggleSent(steps, step.key, new Date()))}
                onNote={(note) => void storeSteps(withNote(steps, step.key, note))}
                onOpen={(channel) => void open(selected, step.key, channel)}
                onCopy={copy}
              />
            ))}
            <p className="text-xs text-muted">Les modèles sont modifiables (bouton « Modèle ») et {"{couple}"} / {"{date}"} sont remplis automatiquement.</p>
          </div>
        )}
      </div>
      {deleting !== null && (
        <ConfirmDialog
          danger
          title="Supprimer cette fiche client ?"
          message={`La fiche de « ${deleting.coupleName} » et l'état de son suivi seront supprimés. Cette action est journalisée mais irréversible.`}
          confirmLabel="Supprimer"
          onConfirm={() => void remove(deleting)}
          onCancel={() => setDeleting(null)}
        />
      )}
    </div>
  );
}
