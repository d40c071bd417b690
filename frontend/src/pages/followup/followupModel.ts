// The follow-up of a couple: eight messages from the first contact to the review request, their due
// dates from the wedding day, the templates they are filled from, and the links that open them.

import type { FollowupClient } from "../../services/commands.generated";
import { readLocal, writeLocal } from "../../services/storage";
import type { BadgeTone } from "../../shell/ui";

export type { FollowupClient };

export interface FollowupStep {
  key: string;
  label: string;
  /** Days from the wedding; null for the steps that follow the conversation rather than the calendar. */
  offset: number | null;
  template: string;
}

export const FOLLOWUP_STEPS: readonly FollowupStep[] = [
  {
    key: "premier_contact",
    label: "Premier contact",
    offset: null,
    template:
      "Bonjour {couple}, merci pour votre message ! Je serais ravi d'échanger sur votre mariage du {date}. Quand seriez-vous disponibles pour un premier appel ?",
  },
  {
    key: "confirmation_rdv",
    label: "Confirmation rendez-vous",
    offset: null,
    template: "Bonjour {couple}, je confirme notre rendez-vous. Hâte de préparer ensemble votre mariage du {date} !",
  },
  {
    key: "groupe_whatsapp",
    label: "Création groupe WhatsApp",
    offset: -60,
    template:
      "Bonjour {couple} ! Je crée ce groupe pour centraliser nos échanges jusqu'au jour J ({date}). N'hésitez pas pour toute question.",
  },
  {
    key: "rappel_musique",
    label: "Rappel musique teaser",
    offset: -30,
    template:
      "Coucou {couple} ! Pour votre teaser, avez-vous une idée de musique qui vous ressemble ? Envoyez-moi vos coups de cœur quand vous voulez.",
  },
  {
    key: "rappel_planning",
    label: "Rappel planning mariage",
    offset: -14,
    template:
      "Bonjour {couple}, à l'approche du {date}, pourriez-vous me partager le planning de la journée (horaires préparatifs, cérémonie, soirée) ? Merci !",
  },
  {
    key: "apres_mariage",
    label: "Message après mariage",
    offset: 1,
    template:
      "Quelle magnifique journée {couple} ! Merci de votre confiance. Je commence le tri des images, vous n'allez pas être déçus 😊",
  },
  {
    key: "livraison_galerie",
    label: "Livraison galerie",
    offset: 30,
    template:
      "Bonjour {couple}, votre galerie est prête ✨ Voici le lien pour découvrir et télécharger vos photos. Bon visionnage !",
  },
  {
    key: "avis_google",
    label: "Demande d'avis Google",
    offset: 35,
    template:
      "Bonjour {couple}, j'espère que vos photos vous plaisent ! Si le cœur vous en dit, un petit avis Google m'aiderait énormément. Merci infiniment 🙏",
  },
];

// ---------------------------------------------------------------------------------------------
// Steps of a sheet

export interface StepState {
  sent: boolean;
  /** UTC ISO 8601 with milliseconds; present only while sent. */
  sentAt?: string;
  note: string;
}

export type Steps = Record<string, StepState>;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The steps of a sheet; an empty or unreadable text counts as no step at all. */
export function parseSteps(stepsJson: string): Steps {
  let parsed: unknown;
  try {
    parsed = JSON.parse(stepsJson);
  } catch {
    return {};
  }
  if (!isRecord(parsed)) return {};
  const steps: Steps = {};
  for (const [key, value] of Object.entries(parsed)) {
    if (!isRecord(value)) continue;
    const step: StepState = { sent: value.sent === true, note: typeof value.note === "string" ? value.note : "" };
    if (step.sent && typeof value.sentAt === "string") step.sentAt = value.sentAt;
    steps[key] = step;
  }
  return steps;
}

export function stepState(steps: Steps, key: string): StepState {
  return steps[key] ?? { sent: false, note: "" };
}

/** Sent becomes its opposite: the time is set when sent, dropped when not; the note stays. */
export function toggleSent(steps: Steps, key: string, now: Date): Steps {
  const { sent, note } = stepState(steps, key);
  const next: StepState = sent ? { sent: false, note } : { sent: true, sentAt: now.toISOString(), note };
  return { ...steps, [key]: next };
}

export function withNote(steps: Steps, key: string, note: string): Steps {
  return { ...steps, [key]: { ...stepState(steps, key), note } };
}

export function sentCount(steps: Steps): number {
  return FOLLOWUP_STEPS.filter((step) => stepState(steps, step.key).sent).length;
}

// ---------------------------------------------------------------------------------------------
// Dates

/** The local day of a "AAAA-MM-JJ" text; null for anything else. */
export function parseDay(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return null;
  const day = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return Number.isNaN(day.getTime()) ? null : day;
}

const LONG_DAY = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "long", year: "numeric" });
const SHORT_DAY = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "short" });

export function weddingDateText(eventDate: string): string {
  const day = parseDay(eventDate);
  return day === null ? "votre date" : LONG_DAY.format(day);
}

export function fillTemplate(template: string, client: Pick<FollowupClient, "coupleName" | "eventDate">): string {
  return template.replaceAll("{couple}", client.coupleName).replaceAll("{date}", weddingDateText(client.eventDate));
}

export interface DueLabel {
  text: string;
  tone: BadgeTone;
}

const DAY_MS = 86_400_000;

/** When a step not yet sent falls, from today; none for a step without offset or a sheet without date. */
export function dueLabel(step: FollowupStep, eventDate: string, today: Date): DueLabel | null {
  const wedding = parseDay(eventDate);
  if (step.offset === null || wedding === null) return null;
  const due = new Date(wedding.getFullYear(), wedding.getMonth(), wedding.getDate() + step.offset);
  const midnight = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  const days = Math.round((due.getTime() - midnight.getTime()) / DAY_MS);
  const date = SHORT_DAY.format(due);
  if (days < -2) return { text: `échéance passée (${date})`, tone: "danger" };
  if (days <= 3) return { text: `à faire ~${date}`, tone: "warning" };
  return { text: `prévu ${date}`, tone: "neutral" };
}

// ---------------------------------------------------------------------------------------------
// Links

export function whatsappLink(phone: string, message: string): string {
  return `https://wa.me/${phone.replace(/\D/g, "")}?text=${encodeURIComponent(message)}`;
}

export function smsLink(phone: string, message: string): string {
  return `sms:${phone.replace(/\s/g, "")}?body=${encodeURIComponent(message)}`;
}

// ---------------------------------------------------------------------------------------------
// Templates: the same for every client, the edited ones kept in the web view's storage

export const TEMPLATES_KEY = "followup-templates";

export type Templates = Record<string, string>;

export function defaultTemplates(): Templates {
  return Object.fromEntries(FOLLOWUP_STEPS.map((step) => [step.key, step.template]));
}

/** The defaults overlaid with the stored edits; a stored text that cannot be read gives the defaults. */
export function readTemplates(): Templates {
  const templates = defaultTemplates();
  try {
    const stored: unknown = JSON.parse(readLocal(TEMPLATES_KEY) ?? "{}");
    if (!isRecord(stored)) return templates;
    for (const step of FOLLOWUP_STEPS) {
      const text = stored[step.key];
      if (typeof text === "string") templates[step.key] = text;
    }
  } catch {
    return defaultTemplates();
  }
  return templates;
}

/** Stores only the templates that differ from their default. */
export function writeTemplates(templates: Templates): void {
  const edited = Object.fromEntries(
    FOLLOWUP_STEPS.filter((step) => templates[step.key] !== step.template).map((step) => [
      step.key,
      templates[step.key],
    ]),
  );
  try {
    writeLocal(TEMPLATES_KEY, JSON.stringify(edited));
  } catch {
    // Without storage the edits last as long as the page.
  }
}
