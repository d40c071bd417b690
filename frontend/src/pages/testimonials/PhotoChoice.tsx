import { Button } from "../../shell/ui";
import { OFFERED_PICTURES } from "./testimonialsModel";
import type { usePhotoFolder } from "./usePhotoFolder";
import { FolderPath } from "../../components/FolderPath";

interface PhotoChoiceProps {
  folder: ReturnType<typeof usePhotoFolder>;
  selected: readonly string[];
  onToggle: (path: string) => void;
}

/** The folder the photos come from and, once listed, its first pictures as buttons to associate. */
export function PhotoChoice({ folder, selected, onToggle }: PhotoChoiceProps) {
  const offered = folder.photos.slice(0, OFFERED_PICTURES);
  return (
    <div className="flex flex-col gap-2">
      <p className="text-xs font-medium text-soft">Photos associées</p>
      <div className="flex flex-wrap items-center gap-3">
        <Button variant="secondary" icon="folder" onClick={folder.choose}>
          Choisir un dossier photos…
        </Button>
        {folder.folder !== "" && <FolderPath path={folder.folder} className="min-w-0 font-mono text-xs text-muted" />}
      </div>
      {offered.length > 0 && (
        <div className="grid max-h-80 grid-cols-4 gap-2 overflow-y-auto sm:grid-cols-6 md:grid-cols-8">
          {offered.map((picture) => {
            const chosen = selected.includes(picture.path);
            const thumb = folder.thumbs[picture.path];
            return (
              <button
                key={picture.path}
                type="button"
                aria-pressed={chosen}
                aria-label={`${chosen ? "Retirer" : "Associer"} ${picture.fileName}`}
                title={picture.path}
                onClick={() => onToggle(picture.path)}
                className={`relative grid aspect-square place-items-center overflow-hidden rounded-md border text-xs text-muted ${
                  chosen ? "border-accent ring-2 ring-accent" : "border-line"
                }`}
              >
                {thumb ? (
                  <img src={thumb} alt="" className="size-full object-cover" />
                ) : (
                  <span aria-hidden="true">…</span>
                )}
                {chosen && (
                  <span
                    aria-hidden="true"
                    className="absolute top-1 right-1 rounded-full bg-accent px-1.5 text-[10px] text-on-accent"
                  >
                    ✓
                  </span>
                )}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
