// The hero shot finder's reading of an evaluated picture: where a text could sit, and for which
// banners the picture suits.

import type { HeroAnalysis, HeroShotEntry } from "../../services/commands.generated";

/** An evaluated picture as the hero-shot analysis gives it. */
export type HeroPicture = HeroShotEntry;

// The third of the picture each zone covers; no frame for "none" (or a word not known here).
const ZONE_FRAMES: Readonly<Record<string, string>> = {
  top: "inset-x-0 top-0 h-1/3",
  bottom: "inset-x-0 bottom-0 h-1/3",
  left: "inset-y-0 left-0 w-1/3",
  right: "inset-y-0 right-0 w-1/3",
};

/** The position classes of the text-zone frame, or null when there is no frame to draw. */
export function textZoneFrame(zone: string): string | null {
  return Object.hasOwn(ZONE_FRAMES, zone) ? (ZONE_FRAMES[zone] ?? null) : null;
}

const ZONE_WORDS: Readonly<Record<string, string>> = {
  top: "haut",
  bottom: "bas",
  left: "gauche",
  right: "droite",
};

/** "Espace texte : 62/100", followed by the zone in parentheses when there is one. */
export function textSpaceText(analysis: Pick<HeroAnalysis, "textSpace" | "textZone">): string {
  const base = `Espace texte : ${analysis.textSpace}/100`;
  if (analysis.textZone === "none") return base;
  const word = Object.hasOwn(ZONE_WORDS, analysis.textZone) ? ZONE_WORDS[analysis.textZone] : analysis.textZone;
  return `${base} (${word})`;
}

export type BannerBadge = { label: "Desktop"; tone: "accent" } | { label: "Mobile"; tone: "premium" };

/** The banner badges a picture earns: either, both or neither. */
export function bannerBadges(analysis: Pick<HeroAnalysis, "recommendDesktop" | "recommendMobile">): BannerBadge[] {
  const badges: BannerBadge[] = [];
  if (analysis.recommendDesktop) badges.push({ label: "Desktop", tone: "accent" });
  if (analysis.recommendMobile) badges.push({ label: "Mobile", tone: "premium" });
  return badges;
}

export function dimensionsText(analysis: Pick<HeroAnalysis, "width" | "height">): string {
  return `${analysis.width}×${analysis.height}`;
}

export function analysedCountText(count: number): string {
  return `${count} image(s) analysée(s), triées par potentiel héro.`;
}
