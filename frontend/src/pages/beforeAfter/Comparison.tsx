import { Thumbnail } from "../../components/Thumbnail";

/** The retouched picture under the original, the original cut at the separation. */
export function Comparison({ before, after, slider }: { before: string; after: string; slider: number }) {
  return (
    <div className="relative aspect-[4/3] w-full max-w-2xl overflow-hidden rounded-md border border-line">
      {/* A side the core cannot show stays empty: the other picture shows through, not a placeholder. */}
      <Thumbnail path={after} mediaType="photo" bare className="absolute inset-0 h-full w-full" />
      <div className="absolute inset-0" style={{ clipPath: `inset(0 ${100 - slider}% 0 0)` }}>
        <Thumbnail path={before} mediaType="photo" bare className="block h-full w-full" />
      </div>
      <div className="absolute inset-y-0 w-0.5 bg-white" style={{ left: `${slider}%` }} />
      <span className="absolute top-2 left-2 rounded bg-black/60 px-2 py-0.5 text-xs text-white">Avant</span>
      <span className="absolute top-2 right-2 rounded bg-black/60 px-2 py-0.5 text-xs text-white">Après</span>
    </div>
  );
}
