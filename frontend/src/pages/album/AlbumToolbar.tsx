import { FieldBox } from "../../components/FormFields";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { Badge, Button } from "../../shell/ui";
import {
  autoFill,
  clampPerPage,
  NEW_CHAPTER_NAME,
  NEW_CHAPTER_TARGET,
  pageEstimate,
  type AlbumDraft,
} from "./albumModel";

interface AlbumToolbarProps {
  perPage: number;
  albumCount: number;
  onChange: (change: (current: AlbumDraft) => AlbumDraft) => void;
  onExportTo: (folder: string) => void;
  onChooseExport: () => void;
}

/** What applies to the whole album: filling, a new chapter, pictures per page, the count and the export. */
export function AlbumToolbar({ perPage, albumCount, onChange, onExportTo, onChooseExport }: AlbumToolbarProps) {
  return (
    <div className="glass flex flex-wrap items-center gap-3 rounded-lg px-4 py-3 text-sm">
      <Button variant="secondary" onClick={() => onChange(autoFill)}>
        Remplissage auto
      </Button>
      <Button
        variant="secondary"
        onClick={() =>
          onChange((current) => ({
            ...current,
            chapters: [...current.chapters, { name: NEW_CHAPTER_NAME, target: NEW_CHAPTER_TARGET, files: [] }],
          }))
        }
      >
        + Chapitre
      </Button>
      <label className="flex items-center gap-2">
        Photos/page
        <FieldBox>
          <input
            type="number"
            min={1}
            max={6}
            value={perPage}
            onChange={(event) => {
              const typed = event.target.value;
              onChange((current) => ({ ...current, perPage: clampPerPage(typed, current.perPage) }));
            }}
            className="w-16 rounded-md border border-line bg-transparent px-2 py-1"
          />
        </FieldBox>
      </label>
      <Badge tone="accent">{albumCount} photos</Badge>
      <Badge tone="premium">≈ {pageEstimate(albumCount, perPage)} pages</Badge>
      <span className="flex-1" />
      {albumCount > 0 && <ProjectFolderButton role="selectionClient" label="Vers le projet" onPick={onExportTo} />}
      <Button icon="folder" disabled={albumCount === 0} onClick={onChooseExport}>
        Exporter l'album…
      </Button>
    </div>
  );
}
