import type { ReactNode } from "react";
import type { IconName } from "../routes";
import { Button, Card } from "../shell/ui";
import { ChosenFolder, TextField, TreePreview } from "./FormFields";

interface FolderTreeFormProps {
  formTitle: string;
  /** The fields, laid on two columns. */
  children: ReactNode;
  onChooseParent: () => void;
  /** Another way to choose the parent folder, beside the dialog's button. */
  otherParent?: ReactNode;
  parentDir: string;
  treeLabel: string;
  treeText: string;
  /** What the creation promises about folders already there. */
  note: string;
  /** The button that creates the tree: its icon, its label (the wait's while busy) and whether it is open. */
  create: { icon: IconName; label: string; enabled: boolean; onCreate: () => void };
}

/**
 * A form that creates a folder tree: its fields, with where the tree goes beside them on a wide
 * window; under both, across the whole width, what the tree holds (its lines are too wide for the
 * side column) and the button that creates it.
 */
export function FolderTreeForm(props: FolderTreeFormProps) {
  const { formTitle, children, onChooseParent, otherParent, parentDir, treeLabel, treeText, note, create } = props;
  return (
    <div className="grid items-start gap-5 lg:grid-cols-5">
      <Card title={formTitle} className="lg:col-span-3">
        <div className="grid gap-4 sm:grid-cols-2">{children}</div>
      </Card>
      <Card title="Emplacement" className="lg:col-span-2">
        <div className="flex flex-wrap gap-2">
          <Button variant="secondary" icon="folder" onClick={onChooseParent}>
            Choisir le dossier parent…
          </Button>
          {otherParent}
        </div>
        <ChosenFolder folder={parentDir} />
      </Card>
      <Card title="Ce qui sera créé" className="lg:col-span-5">
        <TreePreview label={treeLabel} text={treeText} />
        <p className="mt-3 text-xs text-muted">{note}</p>
      </Card>
      <Button className="w-full lg:col-span-5" icon={create.icon} disabled={!create.enabled} onClick={create.onCreate}>
        {create.label}
      </Button>
    </div>
  );
}

interface CoupleFieldsProps {
  coupleName: string;
  eventDate: string;
  location: string;
  dateLabel: string;
  edit: (field: "coupleName" | "eventDate" | "location") => (value: string) => void;
}

/** Who marries, when and where: the first fields of a wedding's folder tree, its name made from them. */
export function CoupleFields({ coupleName, eventDate, location, dateLabel, edit }: CoupleFieldsProps) {
  return (
    <>
      <TextField
        label="Nom du couple *"
        required
        placeholder="Camille & Julien"
        value={coupleName}
        onChange={edit("coupleName")}
        className="sm:col-span-2"
      />
      <TextField label={dateLabel} type="date" required value={eventDate} onChange={edit("eventDate")} />
      <TextField label="Lieu" placeholder="Château de Vaux" value={location} onChange={edit("location")} />
    </>
  );
}
