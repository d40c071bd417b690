import { useId } from "react";
import { Button, Card } from "../../shell/ui";
import { FolderChoiceRow } from "../../components/FolderChoiceRow";
import type { PresetOption } from "../../services/presets";
import { canCheck } from "./deliveryModel";

const FIELD =
  "rounded-md border border-line-2 surface-faint px-2 py-1.5 text-sm text-ink outline-none focus-visible:ring-2 focus-visible:ring-accent";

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
  const presetId = useId();
  const longId = useId();
  const shortId = useId();
  return (
    <Card>
      <div className="flex flex-col gap-4 text-sm">
        <div className="flex flex-wrap items-center gap-2 text-soft">
          <label htmlFor={presetId}>Formule de livraison</label>
          <select id={presetId} value={preset} onChange={(event) => onPreset(event.target.value)} className={FIELD}>
            {presets.map((option) => (
              <option key={option.key} value={option.key}>
                {option.label}
              </option>
            ))}
          </select>
        </div>
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-2 text-soft">Dimensions HD minimales prévues au contrat (facultatif)</legend>
          <div className="flex flex-wrap items-center gap-4 text-soft">
            <label htmlFor={longId}>Grand côté (px)</label>
            <input
              id={longId}
              type="number"
              min={1}
              step={1}
              value={longEdge}
              onChange={(event) => onLongEdge(event.target.value)}
              className={`${FIELD} w-28`}
            />
            <label htmlFor={shortId}>Petit côté (px)</label>
            <input
              id={shortId}
              type="number"
              min={1}
              step={1}
              value={shortEdge}
              onChange={(event) => onShortEdge(event.target.value)}
              className={`${FIELD} w-28`}
            />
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
