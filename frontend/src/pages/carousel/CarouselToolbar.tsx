import { FieldBox } from "../../components/FormFields";
import { ProjectFolderButton } from "../../components/ProjectFolderButton";
import { Badge, Button } from "../../shell/ui";
import { MAX_SLIDES } from "./carouselModel";

interface CarouselToolbarProps {
  portrait: boolean;
  onPortrait: (portrait: boolean) => void;
  prefix: string;
  onPrefix: (prefix: string) => void;
  slideCount: number;
  onExportTo: (folder: string) => void;
  onChooseExport: () => void;
}

/** The preview's frame, the files' prefix, the count of slides and the export. */
export function CarouselToolbar({
  portrait,
  onPortrait,
  prefix,
  onPrefix,
  slideCount,
  onExportTo,
  onChooseExport,
}: CarouselToolbarProps) {
  return (
    <div className="glass flex flex-wrap items-center gap-3 rounded-lg px-4 py-3 text-sm">
      <span className="text-soft">Aperçu :</span>
      <Button variant={portrait ? "secondary" : "primary"} aria-pressed={!portrait} onClick={() => onPortrait(false)}>
        Carré
      </Button>
      <Button variant={portrait ? "primary" : "secondary"} aria-pressed={portrait} onClick={() => onPortrait(true)}>
        Portrait
      </Button>
      <FieldBox>
        <input
          value={prefix}
          aria-label="Préfixe des fichiers du carrousel"
          placeholder="préfixe"
          onChange={(event) => onPrefix(event.target.value)}
          className="w-40 rounded-md border border-line bg-transparent px-2 py-1"
        />
      </FieldBox>
      <Badge tone="accent">
        {slideCount}/{MAX_SLIDES}
      </Badge>
      <span className="flex-1" />
      <ProjectFolderButton role="selectionInstagram" label="Vers le projet" onPick={onExportTo} />
      <Button icon="folder" disabled={slideCount === 0} onClick={onChooseExport}>
        Exporter le carrousel…
      </Button>
    </div>
  );
}
