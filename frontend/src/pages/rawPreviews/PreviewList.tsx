import { Thumbnail } from "../../components/Thumbnail";
import { PaginatedItems } from "../../services/ReportView";
import { formatBytes } from "../../shell/format";
import { Badge } from "../../shell/ui";
import { NO_PREVIEW_IN_WINDOW, previewCounts, withoutPreviewText, type RawPreviewEntry } from "./rawPreviewModel";

// The cards are at least 150 pixels wide; the navigation bars of the list keep the whole width.
const GRID_LAYOUT =
  "[&>div]:grid [&>div]:grid-cols-[repeat(auto-fill,minmax(150px,1fr))] [&>div]:gap-3 [&>div>nav]:col-span-full";

/** The RAW files of the folder, counted by whether they hold a preview, shown page by page. */
export function PreviewList({ entries }: { entries: readonly RawPreviewEntry[] }) {
  const counts = previewCounts(entries);
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap gap-2">
        <Badge tone="success">{counts.withPreview} avec aperçu</Badge>
        {counts.readErrors > 0 && <Badge tone="danger">{counts.readErrors} erreurs de lecture ou décodage</Badge>}
        {counts.withoutPreview > 0 && <Badge tone="warning">{withoutPreviewText(counts.withoutPreview)}</Badge>}
      </div>
      <div className={GRID_LAYOUT}>
        <PaginatedItems
          items={entries}
          label="Fichiers"
          pageSize={60}
          navigationBelow
          itemKey={(entry) => entry.path}
          renderItem={(entry) => <PreviewCard entry={entry} />}
        />
      </div>
    </div>
  );
}

function PreviewCard({ entry }: { entry: RawPreviewEntry }) {
  return (
    <figure className="glass flex h-full flex-col gap-1.5 rounded-lg p-2">
      <div className="flex aspect-[4/3] items-center justify-center overflow-hidden rounded-md bg-black/10 text-center text-xs">
        <PreviewArea entry={entry} />
      </div>
      <figcaption className="flex flex-col gap-0.5">
        <span className="truncate text-xs text-ink" title={entry.path}>
          {entry.fileName}
        </span>
        <span className="font-mono text-[11px] text-muted">{formatBytes(entry.sizeBytes)}</span>
      </figcaption>
    </figure>
  );
}

function PreviewArea({ entry }: { entry: RawPreviewEntry }) {
  if (entry.error !== null) return <span className="p-2 break-words text-danger">{entry.error}</span>;
  if (entry.hasPreview) {
    return (
      <Thumbnail
        path={entry.path}
        name={entry.fileName}
        sizeBytes={entry.sizeBytes}
        className="size-full object-cover"
      />
    );
  }
  return <span className="p-2 text-warn">{NO_PREVIEW_IN_WINDOW}</span>;
}
