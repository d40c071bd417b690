import { useEffect, useState } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { PageLayout } from "../../components/PageLayout";
import { failureText, useToast } from "../../services/ui";
import { useCommand, useTask, type TaskOptions } from "../../services/useCommand";
import { ClientList, EMPTY_FORM, type ClientForm } from "./ClientList";
import { ClientTimeline } from "./ClientTimeline";
import {
  fillTemplate,
  parseSteps,
  readTemplates,
  smsLink,
  whatsappLink,
  writeTemplates,
  type FollowupClient,
  type Steps,
  type Templates,
} from "./followupModel";

// Changes to the sheets are never refused for one still on its way, and are shown in the core's words.
const SHEET_CHANGES = { failureText, exclusive: false } satisfies TaskOptions<unknown>;
const STEPS_CHANGES = {
  failureText: (failure: unknown) => `Enregistrement du suivi impossible : ${failureText(failure)}`,
  exclusive: false,
} satisfies TaskOptions<unknown>;
const COPY_FAILED = "Copie impossible — sélectionnez et copiez le texte manuellement.";

/** Prepares each client message and opens it in the messaging application; the program never sends. */
export function FollowupPage() {
  const [clients, setClients] = useState<FollowupClient[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [steps, setSteps] = useState<Steps>({});
  const [templates, setTemplates] = useState<Templates>(readTemplates);
  const [form, setForm] = useState(EMPTY_FORM);
  const [deleting, setDeleting] = useState<FollowupClient | null>(null);
  const { error: showError } = useToast();
  // The list concerns this page only: once it is left, neither the list nor its failure is shown.
  const listing = useCommand("list_followup_clients", { failureText, whileShown: true });
  const creation = useCommand("create_followup_client", SHEET_CHANGES);
  const removal = useCommand("delete_followup_client", SHEET_CHANGES);
  const stepsUpdate = useCommand("update_followup_steps", STEPS_CHANGES);
  const messaging = useCommand("open_message_link", { exclusive: false });
  const clipboard = useTask<true>({ failureText: () => COPY_FAILED, exclusive: false });
  const selected = clients.find((client) => client.id === selectedId) ?? null;

  const { run: list } = listing;
  useEffect(() => {
    void list({}, { onSuccess: setClients });
  }, [list]);

  const select = (client: FollowupClient) => {
    setSelectedId(client.id);
    setSteps(parseSteps(client.stepsJson));
  };

  const storeSteps = (changed: Steps) => {
    setSteps(changed);
    if (selected === null) return;
    const stepsJson = JSON.stringify(changed);
    void stepsUpdate.run(
      { id: selected.id, stepsJson },
      {
        onSuccess: () =>
          setClients((all) => all.map((client) => (client.id === selected.id ? { ...client, stepsJson } : client))),
      },
    );
  };

  const create = () =>
    void creation.run(form, {
      onSuccess: (created) => {
        setClients((all) => [created, ...all]);
        setForm(EMPTY_FORM);
        select(created);
      },
    });

  const remove = (client: FollowupClient) => {
    setDeleting(null);
    void removal.run(
      { id: client.id },
      {
        onSuccess: () => {
          setClients((all) => all.filter((one) => one.id !== client.id));
          if (selectedId === client.id) setSelectedId(null);
        },
      },
    );
  };

  const editTemplate = (key: string, text: string) => {
    const next = { ...templates, [key]: text };
    setTemplates(next);
    writeTemplates(next);
  };

  const open = (client: FollowupClient, key: string, channel: "whatsapp" | "sms") => {
    if (client.phone.trim() === "") {
      showError("Erreur", "Renseignez un téléphone pour ce client afin d'ouvrir la messagerie.");
      return;
    }
    const message = fillTemplate(templates[key] ?? "", client);
    const url = channel === "whatsapp" ? whatsappLink(client.phone, message) : smsLink(client.phone, message);
    void messaging.run({ url });
  };

  const copy = async (message: string): Promise<boolean> =>
    (await clipboard.run(() => navigator.clipboard.writeText(message).then(() => true as const))) === true;

  const edit = (field: keyof ClientForm) => (value: string) => setForm((current) => ({ ...current, [field]: value }));

  return (
    <PageLayout
      width="6xl"
      eyebrow="Vidéo & marketing"
      title="Assistant de Suivi Client"
      subtitle="Ouvre WhatsApp / SMS avec le message pré-rempli et calcule les échéances selon la date du mariage. L'application n'envoie jamais — elle prépare, vous relisez et appuyez sur envoyer."
    >
      <div className="grid gap-5 lg:grid-cols-[20rem_1fr]">
        <ClientList
          form={form}
          onEdit={edit}
          onCreate={create}
          clients={clients}
          selectedId={selectedId}
          onSelect={select}
        />
        {selected === null ? (
          <p className="text-sm text-muted">Sélectionnez ou créez un client pour voir sa timeline de suivi.</p>
        ) : (
          <ClientTimeline
            selected={selected}
            steps={steps}
            templates={templates}
            onDelete={() => setDeleting(selected)}
            onTemplate={editTemplate}
            onSteps={storeSteps}
            onOpen={(key, channel) => open(selected, key, channel)}
            onCopy={copy}
          />
        )}
      </div>
      {deleting !== null && (
        <ConfirmDialog
          danger
          title="Supprimer cette fiche client ?"
          message={`La fiche de « ${deleting.coupleName} » et l'état de son suivi seront supprimés. Cette action est journalisée mais irréversible.`}
          confirmLabel="Supprimer"
          onConfirm={() => remove(deleting)}
          onCancel={() => setDeleting(null)}
        />
      )}
    </PageLayout>
  );
}
