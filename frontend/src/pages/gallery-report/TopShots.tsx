import { Card } from "../../shell/ui";
import type { GallerySummary } from "./galleryReportModel";

/** The best-scored pictures, each with its thumbnail when it could be read. */
export function TopShots({ report, thumbs }: { report: GallerySummary; thumbs: Record<string, string | null> }) {
  return (
    <Card title="Moments forts (mieux notés)">
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
        {report.topShots.map((shot) => {
          const thumb = thumbs[shot.path] ?? null;
          return (
            <div
              key={shot.path}
              title={shot.fileName}
              className="relative aspect-square overflow-hidden rounded-md surface-faint"
            >
              {thumb !== null ? (
                <img src={thumb} alt={shot.fileName} className="h-full w-full object-cover" />
              ) : (
                <span className="flex h-full items-center justify-center text-muted">—</span>
              )}
              <span className="absolute right-1 bottom-1 rounded bg-black/60 px-1.5 font-mono text-xs text-white">
                {shot.technical}
              </span>
            </div>
          );
        })}
      </div>
    </Card>
  );
}
