// The geometry and colour of the score gauge, kept apart from its drawing so they can be checked.

export type RingTone = "safe" | "warn" | "danger";

export interface RingShape {
  /** The score as shown: a whole number from 0 to 100. */
  shown: number;
  /** Length of the coloured arc along a circle of the given circumference. */
  arc: number;
  tone: RingTone;
}

/** The score clamped to 0..100; the arc covers that share of the circle; safe from 75, warn from 40. */
export function ringShape(score: number, circumference: number): RingShape {
  const shown = Number.isFinite(score) ? Math.round(Math.min(100, Math.max(0, score))) : 0;
  const tone: RingTone = shown >= 75 ? "safe" : shown >= 40 ? "warn" : "danger";
  return { shown, arc: (circumference * shown) / 100, tone };
}
