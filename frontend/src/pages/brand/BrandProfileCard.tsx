import { Button, Card } from "../../shell/ui";
import { BRAND_PRESETS, TRAIT_LABELS, type BrandProfile } from "./brandModel";

interface RangeFieldProps {
  label: string;
  announced?: string;
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
}

function RangeField({ label, announced, value, min, max, onChange }: RangeFieldProps) {
  return (
    <label className="flex flex-col gap-1 text-sm">
      <span className="flex justify-between text-soft">
        <span>{label}</span>
        <span className="font-mono">{value}</span>
      </span>
      <input
        type="range"
        aria-label={announced ?? label}
        min={min}
        max={max}
        step={1}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
    </label>
  );
}

interface BrandProfileCardProps {
  presetKey: string;
  profile: BrandProfile;
  threshold: number;
  onPreset: (key: string, profile: BrandProfile) => void;
  onTrait: (trait: keyof BrandProfile, value: number) => void;
  onThreshold: (threshold: number) => void;
}

/** The profile the pictures are compared with: a preset or traits set by hand, and the threshold. */
export function BrandProfileCard({
  presetKey,
  profile,
  threshold,
  onPreset,
  onTrait,
  onThreshold,
}: BrandProfileCardProps) {
  return (
    <Card title="Profil de marque">
      <div className="flex flex-col gap-4">
        <div className="flex flex-wrap gap-2">
          {BRAND_PRESETS.map((preset) => (
            <Button
              key={preset.key}
              variant={preset.key === presetKey ? "primary" : "secondary"}
              aria-pressed={preset.key === presetKey}
              onClick={() => onPreset(preset.key, preset.profile)}
            >
              {preset.label}
            </Button>
          ))}
        </div>
        <div className="grid gap-3 sm:grid-cols-2">
          {TRAIT_LABELS.map(({ trait, label }) => (
            <RangeField
              key={trait}
              label={label}
              value={profile[trait]}
              min={0}
              max={100}
              onChange={(value) => onTrait(trait, value)}
            />
          ))}
        </div>
        <RangeField
          label="Seuil « dans la marque »"
          announced="Seuil dans la marque"
          value={threshold}
          min={40}
          max={95}
          onChange={onThreshold}
        />
      </div>
    </Card>
  );
}
