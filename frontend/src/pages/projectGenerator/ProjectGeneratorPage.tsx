import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { CoupleFields, FolderTreeForm } from "../../components/FolderTreeForm";
import { PageLayout } from "../../components/PageLayout";
import { CheckField, fieldEditor, SelectField, TextAreaField, TextField } from "../../components/FormFields";
import { useProjects } from "../../services/activeProject";
import { callCommand, createProjectStructure } from "../../services/bridge";
import type { ProjectInput } from "../../services/commands.generated";
import { failureText, useFolderChoice, useToast } from "../../services/ui";
import { useTask } from "../../services/useCommand";
import {
  canCreateProject,
  EVENT_TYPES,
  initialProjectForm,
  PROJECT_TREE_TEXT,
  projectFailureText,
} from "./projectForm";

const EVENT_CHOICES = EVENT_TYPES.map((type) => ({ value: type, label: type }));

/** Creates a wedding project's folder tree and records it; the new project becomes the active one. */
export function ProjectGeneratorPage() {
  const [form, setForm] = useState<ProjectInput>(initialProjectForm);
  const creation = useTask<void>({ failureText: projectFailureText });
  const { busy } = creation;
  const { reload, setActiveId } = useProjects();
  const { error: showError, success } = useToast();
  const navigate = useNavigate();

  const edit = fieldEditor(setForm);

  // The studio's default parent folder, unless a folder was chosen before the answer came.
  useEffect(() => {
    let shown = true;
    callCommand("get_studio_settings").then(
      ({ defaultProjectFolder }) => {
        if (shown)
          setForm((current) => (current.parentDir === "" ? { ...current, parentDir: defaultProjectFolder } : current));
      },
      (failure: unknown) => shown && showError("Paramètres indisponibles", failureText(failure)),
    );
    return () => {
      shown = false;
    };
  }, [showError]);

  const { chooseFolder } = useFolderChoice();
  const chooseParent = () => chooseFolder("Dossier parent des projets (ex : D:\\MARIAGES)", edit("parentDir"));

  // The new project is listed again and made the active one before the page moves to it.
  const create = () =>
    creation.run(async () => {
      const project = await createProjectStructure(form);
      await reload();
      setActiveId(project.id);
      success("Projet créé", `« ${project.coupleName} » est maintenant le projet actif.`);
      void navigate(`/projects/${project.id}`, { state: { justCreated: true } });
    });

  return (
    <PageLayout
      width="6xl"
      eyebrow="Sécurité & organisation"
      title="Générateur de Projet Mariage"
      subtitle="Crée l'arborescence standardisée du studio, la fiche client, la checklist et les documents de suivi."
    >
      <FolderTreeForm
        formTitle="Informations du mariage"
        onChooseParent={chooseParent}
        parentDir={form.parentDir}
        treeLabel="Aperçu de l’arborescence du projet"
        treeText={PROJECT_TREE_TEXT}
        note="Aucun dossier existant ne sera écrasé : si le projet existe déjà, la création est refusée."
        create={{
          icon: "folder-plus",
          label: busy ? "Création en cours…" : "Générer le projet",
          enabled: canCreateProject(form, busy),
          onCreate: () => void create(),
        }}
      >
        <CoupleFields
          coupleName={form.coupleName}
          eventDate={form.eventDate}
          location={form.location}
          dateLabel="Date du mariage *"
          edit={edit}
        />
        <SelectField
          label="Type d'événement"
          value={form.eventType}
          choices={EVENT_CHOICES}
          onChange={edit("eventType")}
        />
        <TextField
          label="Formule vendue"
          placeholder="Prestige, Essentiel…"
          value={form.packageName}
          onChange={edit("packageName")}
        />
        <TextField
          label="Photographe principal"
          autoComplete="name"
          value={form.photographer}
          onChange={edit("photographer")}
        />
        <TextField
          label="Vidéaste principal"
          autoComplete="name"
          value={form.videographer}
          onChange={edit("videographer")}
        />
        <TextField
          label="Assistant(s)"
          value={form.assistants}
          onChange={edit("assistants")}
          className="sm:col-span-2"
        />
        <div className="flex flex-wrap gap-x-6 gap-y-2 sm:col-span-2">
          <CheckField label="Drone" checked={form.hasDrone} onChange={edit("hasDrone")} />
          <CheckField label="Teaser live" checked={form.hasLiveTeaser} onChange={edit("hasLiveTeaser")} />
          <CheckField label="Album" checked={form.hasAlbum} onChange={edit("hasAlbum")} />
        </div>
        <TextField
          label="Lien contrat"
          type="url"
          placeholder="https://…"
          value={form.contractLink}
          onChange={edit("contractLink")}
          className="sm:col-span-2"
        />
        <TextAreaField label="Notes internes" value={form.notes} onChange={edit("notes")} className="sm:col-span-2" />
      </FolderTreeForm>
    </PageLayout>
  );
}
