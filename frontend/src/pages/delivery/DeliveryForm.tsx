import { Button, Card } from "../../shell/ui";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";
import { InlineInput, InlineSelect } from "../../components/FormFields";
import type { PresetOption } from "../../services/presets";
import { canCheck } from "./deliveryModel";

interface DeliveryFormProps {
  presets: PresetOption[];
  preset: string;
  onPreset: (preset: string) => void;
  longEdge: string;
  onLongEdge: (value: string) => void;
  shortEdge: string;
  onShortEdge: (value: string) => void;
  folder: string;
  onChooseFolder: () => void;
  onProjectFolder: (folder: string) => void;
  busy: boolean;
  onCheck: () => void;
}

/** What a check is made against: the formula, the contract's HD dimensions, the client folder. */
export function DeliveryForm(props: DeliveryFormProps) {
  const {
    presets,
    preset,
    onPreset,
    longEdge,
    onLongEdge,
    shortEdge,
    onShortEdge,
    folder,
    onChooseFolder,
    onProjectFolder,
    busy,
    onCheck,
  } = props;
  return (
    <Card>
      <div className="flex flex-col gap-4 text-sm">
        <InlineSelect label="Formule de livraison" value={preset} onChange={onPreset} choices={presets} />
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-2 text-soft">Dimensions HD minimales prévues au contrat (facultatif)</legend>
          <div className="flex flex-wrap items-center gap-4">
            <InlineInput label="Grand côté (px)" value={longEdge} onChange={onLongEdge} pixels />
            <InlineInput label="Petit côté (px)" value={shortEdge} onChange={onShortEdge} pixels />
          </div>
        </fieldset>
        <p className="text-xs text-muted">
          Sans ces dimensions, la présence de photos est contrôlée mais la qualité HD reste non qualifiée. Les vidéos
          nécessitent un contrôle distinct.
        </p>
        <FolderChoiceRow
          folder={folder}
          chooseLabel="Choisir le dossier client…"
          onChooseFolder={onChooseFolder}
          projectRole="gallery"
          projectLabel="Galerie du projet"
          onProjectFolder={onProjectFolder}
        >
          <Button icon="sparkles" disabled={!canCheck(folder, busy, longEdge, shortEdge)} onClick={onCheck}>
            {busy ? "Vérification…" : "Vérifier la livraison"}
          </Button>
        </FolderChoiceRow>
      </div>
    </Card>
  );
}
