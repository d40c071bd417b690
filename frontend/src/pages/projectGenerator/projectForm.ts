// The wedding project form: its initial values, when it may be sent, the tree it announces and the
// wording of a refusal.

import type { ProjectInput } from "../../services/commands.generated";
import { failureText } from "../../services/ui";
import { treePreviewText } from "../../components/FormFields";

export const EVENT_TYPES = ["Mariage", "Fiançailles", "Événement privé", "Tournage"] as const;

export function initialProjectForm(): ProjectInput {
  return {
    coupleName: "",
    eventDate: "",
    location: "",
    eventType: "Mariage",
    packageName: "",
    photographer: "",
    videographer: "",
    assistants: "",
    hasDrone: false,
    hasLiveTeaser: false,
    hasAlbum: false,
    contractLink: "",
    notes: "",
    parentDir: "",
  };
}

/** The form is sent once it names the couple, the day and the parent folder; the core checks the rest. */
export function canCreateProject(
  form: Pick<ProjectInput, "coupleName" | "eventDate" | "parentDir">,
  busy: boolean,
): boolean {
  return form.coupleName.trim() !== "" && form.eventDate !== "" && form.parentDir !== "" && !busy;
}

export const PROJECT_TREE_TEXT = treePreviewText(
  "MARIAGE_NOM_COUPLE_ANNEE/",
  [
    ["01_ADMIN/", "fiche client · checklist · suivi livraison"],
    ["02_RUSHS/", "PHOTO · VIDEO · DRONE · AUDIO"],
    ["03_AUDIO/"],
    ["04_SELECTIONS/", "CLIENT · PORTFOLIO · SITE · INSTAGRAM"],
    ["05_MONTAGE/", "PREMIERE · DAVINCI · PROXIES"],
    ["06_EXPORTS/", "TEASER · FILM_LONG · REELS"],
    ["07_GALERIE_CLIENT/", "PHOTOS_HD · PHOTOS_WEB · VIDEOS"],
    ["08_ARCHIVES/"],
    ["09_RAPPORTS/"],
  ],
  21,
);

const PROJECT_EXISTS_WORDING =
  "Un dossier de projet existe déjà à cet emplacement — rien n'a été écrasé. Renommez le couple ou choisissez un autre dossier parent.";

export function projectFailureText(failure: unknown): string {
  const text = failureText(failure);
  return text === "PROJECT_DIR_EXISTS" ? PROJECT_EXISTS_WORDING : text;
}
