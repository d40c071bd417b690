// The navigation table of the sidebar and the titles of the header, in display order. Icons are
// named by their names in the line-icon set (see shell/icons.tsx).

export type IconName =
  | "layout-dashboard"
  | "folder-kanban"
  | "folder-plus"
  | "settings"
  | "hard-drive"
  | "arrow-down-up"
  | "copy"
  | "image"
  | "activity"
  | "package-check"
  | "cloud-upload"
  | "gauge"
  | "film"
  | "sparkles"
  | "star"
  | "gallery-horizontal-end"
  | "book-open"
  | "list-checks"
  | "palette"
  | "file-text"
  | "clapperboard"
  | "contrast"
  | "quote"
  | "message-circle"
  | "folder"
  | "send"
  | "cpu"
  | "sun"
  | "moon"
  | "chevron-down"
  | "chevron-left"
  | "check"
  | "refresh-cw"
  | "triangle-alert";

export interface NavEntry {
  label: string;
  route: string;
  icon: IconName;
}

export interface NavSection {
  title: string;
  entries: readonly NavEntry[];
}

export const NAV_SECTIONS = [
  {
    title: "Projet",
    entries: [
      { label: "Tableau de bord", route: "/", icon: "layout-dashboard" },
      { label: "Projets", route: "/projects", icon: "folder-kanban" },
      { label: "Générateur de Projet Mariage", route: "/modules/generateur-projet", icon: "folder-plus" },
      { label: "Paramètres studio", route: "/settings", icon: "settings" },
    ],
  },
  {
    title: "Sécurité & organisation",
    entries: [
      { label: "Sauvegarde Carte Sécurisée", route: "/modules/sauvegarde-carte", icon: "hard-drive" },
      { label: "Trieur Médias Mariage", route: "/modules/trieur-medias", icon: "arrow-down-up" },
      { label: "Détecteur de Doublons", route: "/modules/doublons", icon: "copy" },
      { label: "Extracteur d'Aperçus RAW", route: "/modules/apercus-raw", icon: "image" },
      { label: "Carnet de Santé des Cartes", route: "/modules/sante-cartes", icon: "activity" },
    ],
  },
  {
    title: "Livraison",
    entries: [
      { label: "Vérificateur de Livraison", route: "/modules/verif-livraison", icon: "package-check" },
      { label: "Vérificateur d'Envoi Galerie", route: "/modules/verif-galerie", icon: "cloud-upload" },
      { label: "Optimiseur de Galerie Web", route: "/modules/optimiseur-web", icon: "gauge" },
      { label: "Préparateur de Teaser Live", route: "/modules/teaser-live", icon: "film" },
    ],
  },
  {
    title: "Intelligence média",
    entries: [
      { label: "Sélecteur de Portfolio", route: "/modules/portfolio", icon: "sparkles" },
      { label: "Détecteur de Photo Héro", route: "/modules/photo-hero", icon: "star" },
      { label: "Carrousels Instagram", route: "/modules/carrousel", icon: "gallery-horizontal-end" },
      { label: "Sélecteur d'Album", route: "/modules/album", icon: "book-open" },
      { label: "Couverture Mariage", route: "/modules/couverture", icon: "list-checks" },
      { label: "Cohérence de Marque", route: "/modules/coherence-marque", icon: "palette" },
      { label: "Rapport de Galerie", route: "/modules/rapport-galerie", icon: "file-text" },
    ],
  },
  {
    title: "Vidéo & marketing",
    entries: [
      { label: "Sélecteur de Démo Vidéo", route: "/modules/demo-video", icon: "clapperboard" },
      { label: "Générateur Avant / Après", route: "/modules/avant-apres", icon: "contrast" },
      { label: "Avis & Photos", route: "/modules/avis-photos", icon: "quote" },
      { label: "Suivi Client WhatsApp/SMS", route: "/modules/suivi-client", icon: "message-circle" },
    ],
  },
] as const satisfies readonly NavSection[];

export const NAV_ENTRIES: readonly NavEntry[] = NAV_SECTIONS.flatMap<NavEntry>((section) => section.entries);

const FALLBACK_TITLE: NavEntry = { label: "Zorvell", route: "", icon: "sparkles" };

/** The header's icon and label for a path: its own entry, the project list's below "/projects/". */
export function routeTitle(pathname: string): NavEntry {
  const lookup = pathname.startsWith("/projects/") ? "/projects" : pathname;
  return NAV_ENTRIES.find((entry) => entry.route === lookup) ?? FALLBACK_TITLE;
}

/** Whether a sidebar entry is the current one: "/" only on itself, others on their sub-paths too. */
export function isCurrentRoute(route: string, pathname: string): boolean {
  if (route === "/") return pathname === "/";
  return pathname === route || pathname.startsWith(`${route}/`);
}

/** A project's own page, reached from the project list rather than from the sidebar. */
const PROJECT_PAGE = "/projects/:id";

type NavRoute = (typeof NAV_SECTIONS)[number]["entries"][number]["route"];
export type RoutePath = NavRoute | typeof PROJECT_PAGE;

/** The paths of the router: each sidebar entry's, then a project's page. */
export const ROUTE_PATHS: readonly RoutePath[] = [
  ...NAV_SECTIONS.flatMap<RoutePath>((section) => section.entries.map((entry) => entry.route)),
  PROJECT_PAGE,
];
