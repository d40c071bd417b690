// What the dashboard shows, computed from the studio summary the core gives.

import type { IconName } from "../../routes";
import { projectPlace } from "../../services/activeProject";
import type { Project } from "../../services/bridge";
import { formatCount } from "../../shell/format";
import type { ToolTone } from "../../shell/ui";

export type {
  DashboardSummary,
  DeliveryAttentionItem as DeliveryAttention,
  DeliveryCounts as DeliveryCounters,
} from "../../services/commands.generated";
import type { DashboardSummary, DeliveryCounts as DeliveryCounters } from "../../services/commands.generated";

export type LoadState = "loading" | "ready" | "error";
export type CoreState = "checking" | "ready" | "offline";

/** The core lists at most this many projects to review; the counters cover them all. */
export const ATTENTION_LIMIT = 20;

const DELIVERY_STATUS_LABELS: Readonly<Record<string, string>> = {
  never_checked: "Jamais contrôlé",
  non_conformant: "Non conforme",
  partial: "Livraison partielle",
  stale: "Contrôle périmé",
  failed: "Dernier contrôle en échec",
  conformant: "Contrôle conforme",
  unknown: "Ancien contrôle à refaire",
  checking: "Contrôle en cours",
};

/** The label of a delivery status; a status this version does not know shows as its word. */
export function deliveryStatusLabel(status: string): string {
  return Object.hasOwn(DELIVERY_STATUS_LABELS, status) ? (DELIVERY_STATUS_LABELS[status] as string) : status;
}

/** Projects whose delivery check must be done (again): conformant and checking ones are not. */
export function checksToPlan(deliveries: DeliveryCounters): number {
  return (
    deliveries.neverChecked +
    deliveries.nonConformant +
    deliveries.partial +
    deliveries.stale +
    deliveries.failed +
    deliveries.unknown
  );
}

/** A figure: "…" while loading, "—" after a failure or when the value is absent. */
export function figureText(load: LoadState, value: number | null | undefined): string {
  if (load === "loading") return "…";
  if (load === "error" || value === null || value === undefined) return "—";
  return formatCount(value);
}

export function headerSubtitle(load: LoadState, summary: DashboardSummary | null): string {
  if (load === "loading") return "Chargement des données du studio…";
  if (load === "error" || !summary) return "Les données du studio sont indisponibles.";
  return `${summary.activeProjects} projet(s) actif(s) — reprenez un projet ou lancez une action.`;
}

export function coreStateText(core: CoreState): string {
  if (core === "ready") return "Prêt";
  if (core === "offline") return "Hors ligne";
  return "Vérification…";
}

export interface RecentProjectCard {
  id: string;
  name: string;
  date: string;
  place: string | undefined;
}

/** A recent project as its card shows it: the couple first, the first place-like text known. */
export function recentProjectCard(project: Project): RecentProjectCard {
  // Older records may carry null where a text is expected: treat it as empty.
  const name = project.coupleName ? project.coupleName : project.name;
  return { id: project.id, name, date: project.eventDate, place: projectPlace(project) };
}

/** The project page's reports tab opened on one report. */
export function reportHref(projectId: string, reportId: string): string {
  return `/projects/${encodeURIComponent(projectId)}?tab=Rapports&report=${encodeURIComponent(reportId)}`;
}

export interface QuickAction {
  label: string;
  route: string;
  icon: IconName;
  tone: ToolTone;
  description: string;
}

export const QUICK_ACTIONS: readonly QuickAction[] = [
  {
    label: "Sauvegarder une carte",
    route: "/modules/sauvegarde-carte",
    icon: "hard-drive",
    tone: "safe",
    description: "Copies vérifiées vers les destinations choisies.",
  },
  {
    label: "Trier un dossier média",
    route: "/modules/trieur-medias",
    icon: "arrow-down-up",
    tone: "accent",
    description: "Organiser un dossier brut en catégories.",
  },
  {
    label: "Vérifier une livraison",
    route: "/modules/verif-livraison",
    icon: "package-check",
    tone: "accent",
    description: "Contrôler qu'un dossier client est complet.",
  },
  {
    label: "Sélection portfolio",
    route: "/modules/portfolio",
    icon: "sparkles",
    tone: "ia",
    description: "Présélection selon des critères techniques.",
  },
  {
    label: "Optimiser une galerie web",
    route: "/modules/optimiseur-web",
    icon: "cloud-upload",
    tone: "accent",
    description: "Redimensionner et compresser en JPEG.",
  },
  {
    label: "Nouveau projet mariage",
    route: "/modules/generateur-projet",
    icon: "folder-plus",
    tone: "premium",
    description: "Générer une arborescence standardisée.",
  },
];
