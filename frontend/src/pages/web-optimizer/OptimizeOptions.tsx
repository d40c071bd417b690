import { InlineInput, InlineSelect } from "../../components/FormFields";
import type { PresetOption } from "../../services/presets";

interface OptimizeOptionsProps {
  presets: readonly PresetOption[];
  preset: string;
  prefix: string;
  onPreset: (preset: string) => void;
  onPrefix: (prefix: string) => void;
}

/** The web preset to apply and the prefix of the search-friendly names. */
export function OptimizeOptions({ presets, preset, prefix, onPreset, onPrefix }: OptimizeOptionsProps) {
  return (
    <div className="flex flex-wrap items-center gap-4">
      <InlineSelect label="Preset web" value={preset} onChange={onPreset} choices={presets} />
      <InlineInput label="Préfixe SEO" value={prefix} placeholder="mariage-lea-hugo" onChange={onPrefix} />
    </div>
  );
}
