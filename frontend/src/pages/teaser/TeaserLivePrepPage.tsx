import { ChosenFolder, CheckField, SelectField, TextAreaField, TextField, TreePreview } from "../../components/FormFields";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { callCommand } from "../../services/bridge";
import type { TeaserInput } from "../../services/commands.generated";
import { usePageState } from "../../services/store";
import { errorText, pickExportFolder, useToast } from "../../services/ui";
import { Button, Card, PageHeader } from "../../shell/ui";
import { canCreateTeaser, INITIAL_TEASER_FORM, TEASER_FORMATS, TEASER_TREE_TEXT, teaserFailureText, type TeaserFormat } from "./teaserForm";

/**
 * Prepares the folder of a teaser edit. The form lives in the page state store, so that it is there
 * again on return; the teaser is never tied to a project.
 */
export function TeaserLivePrepPage() {
  const [form, setForm] = usePageState<TeaserInput>("TeaserLivePrepPage.form", INITIAL_TEASER_FORM);
  const [busy, setBusy] = usePageState("TeaserLivePrepPage.busy", false);
  const { error: showError, success } = useToast();

  const edit = <K extends keyof TeaserInput>(field: K) => (value: TeaserInput[K]) => setForm((current) => ({ ...current, [field]: value }));

  const chooseParent = () => {
    pickExportFolder("Dossier parent du montage teaser").then(
      (chosen) => chosen !== null && edit("parentDir")(chosen),
      (failure: unknown) => showError("Erreur", errorText(failure)),
    );
  };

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
      <div className="grid gap-5 lg:grid-cols-5">
        <Card title="Informations du teaser" className="lg:col-span-3">
          <div className="grid gap-4 sm:grid-cols-2">
            <TextField
              label="Nom du couple *"
              required
              placeholder="Camille & Julien"
              value={form.coupleName}
              onChange={edit("coupleName")}
              className="sm:col-span-2"
            />
            <TextField label="Date *" type="date" required value={form.eventDate} onChange={edit("eventDate")} />
            <TextField label="Lieu" placeholder="Château de Vaux" value={form.location} onChange={edit("location")} />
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
          </div>
        </Card>
        <div className="flex flex-col gap-5 lg:col-span-2">
          <Card title="Emplacement">
            <div className="flex flex-wrap gap-2">
              <Button variant="secondary" icon="folder" onClick={chooseParent}>
                Choisir le dossier parent…
              </Button>
              <ProjectFolderButton role="exportTeaser" label="Vers le projet" onPick={edit("parentDir")} />
            </div>
            <ChosenFolder folder={form.parentDir} />
          </Card>
          <Card title="Ce qui sera créé">
            <TreePreview label="Aperçu de l’arborescence du teaser" text={TEASER_TREE_TEXT} />
            <p className="mt-3 text-xs text-muted">Aucun dossier existant n'est écrasé.</p>
          </Card>
          <Button className="w-full" icon="film" disabled={!canCreateTeaser(form, busy)} onClick={() => void create()}>
            {busy ? "Création…" : "Générer la structure teaser"}
          </Button>
        </div>
      </div>
    </div>
  );
}
