import { CoupleFields, FolderTreeForm } from "../../components/FolderTreeForm";
import { CheckField, fieldEditor, SelectField, TextAreaField, TextField } from "../../components/FormFields";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { PageLayout } from "../../components/PageLayout";
import type { TeaserInput } from "../../services/commands.generated";
import { useFolderChoice, useToast } from "../../services/ui";
import { useCommand } from "../../services/useCommand";
import { useTeaserField } from "./pageState";
import {
  canCreateTeaser,
  INITIAL_TEASER_FORM,
  TEASER_FORMATS,
  TEASER_TREE_TEXT,
  teaserFailureText,
  type TeaserFormat,
} from "./teaserForm";

/**
 * Prepares the folder of a teaser edit. The form lives in the page state store, so that it is there
 * again on return; the teaser is never tied to a project.
 */
export function TeaserLivePrepPage() {
  const [form, setForm] = useTeaserField<TeaserInput>("form", INITIAL_TEASER_FORM);
  const creation = useCommand("create_teaser_structure", {
    busy: useTeaserField("busy", false),
    failureText: teaserFailureText,
  });
  const { busy } = creation;
  const { success } = useToast();

  const edit = fieldEditor(setForm);

  const { chooseExportFolder } = useFolderChoice();
  const chooseParent = () => chooseExportFolder("Dossier parent du montage teaser", edit("parentDir"));

  const create = () =>
    creation.run(
      { projectId: null, input: form },
      { onSuccess: ({ root }) => success("Structure de teaser créée", root) },
    );

  return (
    <PageLayout
      width="6xl"
      eyebrow="Livraison"
      title="Préparateur de Teaser Live"
      subtitle="Prépare tous les éléments d'un teaser : structure de montage Premiere/DaVinci, dossiers d'assets, checklist et notes."
    >
      <FolderTreeForm
        formTitle="Informations du teaser"
        onChooseParent={chooseParent}
        otherParent={<ProjectFolderButton role="exportTeaser" label="Vers le projet" onPick={edit("parentDir")} />}
        parentDir={form.parentDir}
        treeLabel="Aperçu de l’arborescence du teaser"
        treeText={TEASER_TREE_TEXT}
        note="Aucun dossier existant n'est écrasé."
        create={{
          icon: "film",
          label: busy ? "Création…" : "Générer la structure teaser",
          enabled: canCreateTeaser(form, busy),
          onCreate: () => void create(),
        }}
      >
        <CoupleFields
          coupleName={form.coupleName}
          eventDate={form.eventDate}
          location={form.location}
          dateLabel="Date *"
          edit={edit}
        />
        <SelectField<TeaserFormat>
          label="Format"
          value={form.format === "horizontal" ? "horizontal" : "vertical"}
          choices={TEASER_FORMATS}
          onChange={edit("format")}
          className="sm:col-span-2"
        />
        <TextField
          label="Musique (idées, titres)"
          placeholder="Piano doux, titre…"
          value={form.musicNotes}
          onChange={edit("musicNotes")}
          className="sm:col-span-2"
        />
        <TextField
          label="Texte d'intro"
          placeholder="Prénoms · date · lieu"
          value={form.introText}
          onChange={edit("introText")}
          className="sm:col-span-2"
        />
        <TextAreaField
          label="Séquences favorites"
          placeholder="Entrée des mariés, première danse…"
          value={form.sequencesNotes}
          onChange={edit("sequencesNotes")}
          className="sm:col-span-2"
        />
        <div className="sm:col-span-2">
          <CheckField
            label="Inclure un emplacement pour le logo studio"
            checked={form.hasLogo}
            onChange={edit("hasLogo")}
          />
        </div>
      </FolderTreeForm>
    </PageLayout>
  );
}
