// The brand profile the studio aims at, its presets, and the split of analysed pictures into those
// that keep the brand and those that do not.

import type { BrandEntry, BrandProfile } from "../../services/commands.generated";

export type { BrandProfile };

/** An analysed picture with its measured traits and its closeness to the profile. */
export type BrandPicture = BrandEntry;

export interface BrandPreset {
  key: string;
  label: string;
  profile: BrandProfile;
}

/** The first preset, the profile a new page starts from. */
export const FIRST_PRESET: BrandPreset = {
  key: "lumineux",
  label: "Lumineux & aérien",
  profile: { brightness: 80, saturation: 32, contrast: 28, warmth: 58 },
};

export const BRAND_PRESETS: readonly BrandPreset[] = [
  FIRST_PRESET,
  {
    key: "cine",
    label: "Cinématographique (contrasté, chaud)",
    profile: { brightness: 45, saturation: 55, contrast: 75, warmth: 62 },
  },
  {
    key: "elegant",
    label: "Élégant & désaturé",
    profile: { brightness: 60, saturation: 22, contrast: 42, warmth: 48 },
  },
  {
    key: "premium_sombre",
    label: "Premium sombre",
    profile: { brightness: 30, saturation: 45, contrast: 68, warmth: 46 },
  },
];

export const CUSTOM_PRESET = "custom";

export const TRAIT_LABELS: readonly { trait: keyof BrandProfile; label: string }[] = [
  { trait: "brightness", label: "Luminosité" },
  { trait: "saturation", label: "Saturation" },
  { trait: "contrast", label: "Contraste" },
  { trait: "warmth", label: "Chaleur" },
];

/** Path to true (forced into the brand) or false (forced out of it). */
export type BrandOverrides = Record<string, boolean>;

/** A forced choice wins; otherwise a picture keeps the brand from the threshold up. */
export function isInBrand(picture: BrandPicture, threshold: number, overrides: BrandOverrides): boolean {
  const forced = overrides[picture.path];
  return forced ?? picture.brandScore >= threshold;
}

/** Both lists, each in the order of the analysis. */
export function splitByBrand(pictures: readonly BrandPicture[], threshold: number, overrides: BrandOverrides) {
  const inBrand: BrandPicture[] = [];
  const offBrand: BrandPicture[] = [];
  for (const picture of pictures) (isInBrand(picture, threshold, overrides) ? inBrand : offBrand).push(picture);
  return { inBrand, offBrand };
}
