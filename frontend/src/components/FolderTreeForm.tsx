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
 * A form that creates a folder tree: its fields on the left; on the right, where the tree goes,
 * what it holds and the button that creates it.
 */
export function FolderTreeForm(props: FolderTreeFormProps) {
  const { formTitle, children, onChooseParent, otherParent, parentDir, treeLabel, treeText, note, create } = props;
  return (
    <div className="grid gap-5 lg:grid-cols-5">
      <Card title={formTitle} className="lg:col-span-3">
        <div className="grid gap-4 sm:grid-cols-2">{children}</div>
      </Card>
      <div className="flex flex-col gap-5 lg:col-span-2">
        <Card title="Emplacement">
          <div className="flex flex-wrap gap-2">
            <Button variant="secondary" icon="folder" onClick={onChooseParent}>
              Choisir le dossier parent…
            </Button>
            {otherParent}
          </div>
          <ChosenFolder folder={parentDir} />
        </Card>
        <Card title="Ce qui sera créé">
          <TreePreview label={treeLabel} text={treeText} />
          <p className="mt-3 text-xs text-muted">{note}</p>
        </Card>
        <Button className="w-full" icon={create.icon} disabled={!create.enabled} onClick={create.onCreate}>
          {create.label}
        </Button>
      </div>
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
