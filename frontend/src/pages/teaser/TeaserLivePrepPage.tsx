import { CoupleFields, FolderTreeForm } from "../../components/FolderTreeForm";
import { CheckField, fieldEditor, SelectField, TextAreaField, TextField } from "../../components/FormFields";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { callCommand } from "../../services/bridge";
import type { TeaserInput } from "../../services/commands.generated";
import { usePageState } from "../../services/store";
import { useFolderChoice, useToast } from "../../services/ui";
import { PageHeader } from "../../shell/ui";
import { canCreateTeaser, INITIAL_TEASER_FORM, TEASER_FORMATS, TEASER_TREE_TEXT, teaserFailureText, type TeaserFormat } from "./teaserForm";

/**
 * Prepares the folder of a teaser edit. The form lives in the page state store, so that it is there
 * again on return; the teaser is never tied to a project.
 */
export function TeaserLivePrepPage() {
  const [form, setForm] = usePageState<TeaserInput>("TeaserLivePrepPage.form", INITIAL_TEASER_FORM);
  const [busy, setBusy] = usePageState("TeaserLivePrepPage.busy", false);
  const { error: showError, success } = useToast();

  const edit = fieldEditor(setForm);

  const { chooseExportFolder } = useFolderChoice();
  const chooseParent = () => chooseExportFolder("Dossier parent du montage teaser", edit("parentDir"));

  const create = async () => {
    setBusy(true);
    try {
      const { root } = await callCommand("create_teaser_structure", { projectId: null, input: form });
      success("Structure de teaser créée", root);
    } catch (failure) {
      showError("Erreur", teaserFailureText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      <PageHeader
        eyebrow="Livraison"
        title="Préparateur de Teaser Live"
        subtitle="Prépare tous les éléments d'un teaser : structure de montage Premiere/DaVinci, dossiers d'assets, checklist et notes."
      />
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
        <CoupleFields coupleName={form.coupleName} eventDate={form.eventDate} location={form.location} dateLabel="Date *" edit={edit} />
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
          <CheckField label="Inclure un emplacement pour le logo studio" checked={form.hasLogo} onChange={edit("hasLogo")} />
        </div>
      </FolderTreeForm>
    </div>
  );
}
