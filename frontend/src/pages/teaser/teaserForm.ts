// The teaser form: initial values, when it may be sent, the tree it announces, a refusal's wording.

import { treePreviewText } from "../../components/FormFields";
import type { TeaserInput } from "../../services/commands.generated";
import { errorText, failureText } from "../../services/ui";

export type TeaserFormat = "vertical" | "horizontal";

export const TEASER_FORMATS: ReadonlyArray<{ value: TeaserFormat; label: string }> = [
  { value: "vertical", label: "Vertical 9:16 (réseaux)" },
  { value: "horizontal", label: "Horizontal 16:9 (web / écran)" },
];

export const INITIAL_TEASER_FORM: TeaserInput = {
  coupleName: "",
  eventDate: "",
  location: "",
  format: "vertical",
  musicNotes: "",
  introText: "",
  sequencesNotes: "",
  hasLogo: true,
  parentDir: "",
};

export function canCreateTeaser(
  form: Pick<TeaserInput, "coupleName" | "eventDate" | "parentDir">,
  busy: boolean,
): boolean {
  return form.coupleName.trim() !== "" && form.eventDate !== "" && form.parentDir !== "" && !busy;
}

export const TEASER_TREE_TEXT = treePreviewText(
  "TEASER_NOM_COUPLE_ANNEE/",
  [
    ["01_ASSETS/", "MUSIQUE · LOGO · SEQUENCES · TEXTES"],
    ["02_PREMIERE/"],
    ["03_DAVINCI/"],
    ["04_EXPORT/"],
    ["CHECKLIST_TEASER.md"],
    ["NOTES_MONTAGE.md"],
  ],
  13,
);

const TEASER_EXISTS_WORDING =
  "Un dossier de teaser existe déjà à cet emplacement — rien n'a été écrasé. Renommez le couple ou changez de dossier parent.";

export function teaserFailureText(failure: unknown): string {
  return failureText(failure) === "TEASER_DIR_EXISTS" ? TEASER_EXISTS_WORDING : errorText(failure);
}
