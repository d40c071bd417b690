import { useCallback, useEffect, useState } from "react";
import { ConfirmDialog } from "../../components/ConfirmDialog";
import { PageLayout } from "../../components/PageLayout";
import { TextAreaField, TextField } from "../../components/FormFields";
import { callCommand } from "../../services/bridge";
import { pickExportFolder, useToast } from "../../services/ui";
import { useCommand, useTask } from "../../services/useCommand";
import { Button, Card } from "../../shell/ui";
import { useTestimonialsField } from "./pageState";
import { PhotoChoice } from "./PhotoChoice";
import { TestimonialCard } from "./TestimonialCard";
import { exportOutcomeToast, toggled, type Testimonial } from "./testimonialsModel";
import { ThemeChoice } from "./ThemeChoice";
import { usePhotoFolder } from "./usePhotoFolder";

/** Records a client's review with the photos that illustrate it, and exports it as a testimonial block. */
export function TestimonialMatcherPage() {
  const [author, setAuthor] = useTestimonialsField("author", "");
  const [text, setText] = useTestimonialsField("text", "");
  const [tags, setTags] = useTestimonialsField<string[]>("tags", []);
  const [selected, setSelected] = useTestimonialsField<string[]>("selected", []);
  const [deleting, setDeleting] = useState<Testimonial | null>(null);
  const { toast, error: showError, success } = useToast();
  // None of these has a busy state on screen: as before, a launch never waits for another.
  const creation = useCommand("create_testimonial", { exclusive: false });
  const testimonialExport = useTask<void>({ exclusive: false });
  const deletion = useCommand("delete_testimonial", { exclusive: false });
  // The list read last wins; nothing is written once the page is left.
  const listing = useCommand("list_testimonials", {
    result: useTestimonialsField<Testimonial[] | null>("list", []),
    latest: true,
    whileShown: true,
  });
  const list = listing.result ?? [];
  const clearSelection = useCallback(() => setSelected([]), [setSelected]);
  const photoFolder = usePhotoFolder(clearSelection);

  const { run: readList } = listing;
  const refresh = useCallback(() => readList({}), [readList]);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  const save = () =>
    creation.run(
      { author, text, tags, photos: selected },
      {
        onSuccess: () => {
          setAuthor("");
          setText("");
          setTags([]);
          setSelected([]);
          success("Témoignage enregistré.");
          void refresh();
        },
      },
    );

  const exportOne = async (testimonial: Testimonial) => {
    const folder = photoFolder.folder;
    if (testimonial.photos.length > 0 && folder === "") {
      showError("Erreur", "Choisissez d'abord le dossier source des photos pour l'export.");
      return;
    }
    await testimonialExport.run(async () => {
      const dest = await pickExportFolder("Dossier d'export du témoignage");
      if (dest === null) return;
      const summary = await callCommand("export_testimonial", {
        id: testimonial.id,
        sourceFolder: folder === "" ? dest : folder,
        dest,
      });
      toast(exportOutcomeToast(summary, testimonial.photos.length));
    });
  };

  const remove = async (testimonial: Testimonial) => {
    setDeleting(null);
    await deletion.run({ id: testimonial.id });
    void refresh();
  };

  return (
    <PageLayout
      width="5xl"
      eyebrow="Vidéo & marketing"
      title="Associateur Avis & Photos"
      subtitle="Associez un avis client à des photos et exportez un bloc témoignage (Markdown + photos). Vous choisissez les photos ; les thèmes guident."
    >
      <Card title="Nouvel avis">
        <div className="flex flex-col gap-4">
          <TextField label="Auteur (couple)" placeholder="Camille & Julien" value={author} onChange={setAuthor} />
          <TextAreaField
            label="Texte de l'avis *"
            placeholder="Collez ici l'avis du client…"
            rows={4}
            value={text}
            onChange={setText}
          />
          <ThemeChoice tags={tags} onToggle={(theme) => setTags((current) => toggled(current, theme))} />
          <PhotoChoice
            folder={photoFolder}
            selected={selected}
            onToggle={(path) => setSelected((current) => toggled(current, path))}
          />
          <div className="flex flex-wrap items-center justify-between gap-3">
            <p className="text-sm text-muted">{selected.length} photo(s) sélectionnée(s)</p>
            <Button disabled={text.trim() === ""} onClick={() => void save()}>
              Enregistrer le témoignage
            </Button>
          </div>
        </div>
      </Card>
      {list.map((testimonial) => (
        <TestimonialCard
          key={testimonial.id}
          testimonial={testimonial}
          onExport={() => void exportOne(testimonial)}
          onDelete={() => setDeleting(testimonial)}
        />
      ))}
      {deleting !== null && (
        <ConfirmDialog
          danger
          title="Supprimer ce témoignage ?"
          message="Le témoignage sera retiré. Les photos originales ne sont pas touchées."
          confirmLabel="Supprimer"
          onConfirm={() => void remove(deleting)}
          onCancel={() => setDeleting(null)}
        />
      )}
    </PageLayout>
  );
}
