import { ringShape, type RingTone } from "./scoreRing";

// Whole class names, so that the style sheet generates them.
const ARC_COLOURS: Record<RingTone, string> = {
  safe: "stroke-safe",
  warn: "stroke-warn",
  danger: "stroke-danger",
};

const RADIUS = 42;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

/** A ring gauge of a 0-100 score, the score in its centre above "/ 100". */
export function ScoreRing({ score, size = 72 }: { score: number; size?: number }) {
  const { shown, arc, tone } = ringShape(score, CIRCUMFERENCE);
  return (
    <div
      role="img"
      aria-label={`${shown} / 100`}
      className="relative inline-grid shrink-0 place-items-center"
      style={{ width: size, height: size }}
    >
      {/* Drawn from the top, clockwise. */}
      <svg viewBox="0 0 100 100" aria-hidden="true" className="absolute inset-0 size-full -rotate-90">
        <circle cx="50" cy="50" r={RADIUS} fill="none" strokeWidth="8" className="stroke-line" />
        {arc > 0 && (
          <circle
            cx="50"
            cy="50"
            r={RADIUS}
            fill="none"
            strokeWidth="8"
            strokeDasharray={`${arc} ${CIRCUMFERENCE}`}
            className={`${ARC_COLOURS[tone]} transition-[stroke-dasharray] duration-500`}
          />
        )}
      </svg>
      <span className="relative flex flex-col items-center leading-none">
        <span className="font-mono text-lg font-bold text-ink">{shown}</span>
        <span className="font-mono text-[10px] text-muted">/ 100</span>
      </span>
    </div>
  );
}
