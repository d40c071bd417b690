import { useId } from "react";
import type { PresetOption } from "../../services/presets";

const FIELD =
  "rounded-md border border-line-2 surface-faint px-2 py-1.5 text-sm text-ink outline-none focus-visible:ring-2 focus-visible:ring-accent";

interface OptimizeOptionsProps {
  presets: readonly PresetOption[];
  preset: string;
  prefix: string;
  onPreset: (preset: string) => void;
  onPrefix: (prefix: string) => void;
}

/** The web preset to apply and the prefix of the search-friendly names. */
export function OptimizeOptions({ presets, preset, prefix, onPreset, onPrefix }: OptimizeOptionsProps) {
  const presetId = useId();
  const prefixId = useId();
  return (
    <div className="flex flex-wrap items-center gap-4 text-soft">
      <label htmlFor={presetId}>Preset web</label>
      <select id={presetId} value={preset} onChange={(event) => onPreset(event.target.value)} className={FIELD}>
        {presets.map((option) => (
          <option key={option.key} value={option.key}>
            {option.label}
          </option>
        ))}
      </select>
      <label htmlFor={prefixId}>Préfixe SEO</label>
      <input
        id={prefixId}
        value={prefix}
        placeholder="mariage-lea-hugo"
        onChange={(event) => onPrefix(event.target.value)}
        className={FIELD}
      />
    </div>
  );
}
