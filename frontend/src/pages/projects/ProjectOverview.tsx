import { FolderPath } from "../../components/FolderPath";
import type { Project } from "../../services/commands.generated";
import { Card, ToolCard, type ToolTone } from "../../shell/ui";
import type { IconName } from "../../routes";

interface Shortcut {
  title: string;
  description: string;
  icon: IconName;
  tone: ToolTone;
  route: string;
}

const SHORTCUTS: readonly Shortcut[] = [
  {
    title: "Sauvegarder les cartes",
    description: "Copie vérifiée vers 02_RUSHS.",
    icon: "hard-drive",
    tone: "safe",
    route: "/modules/sauvegarde-carte",
  },
  {
    title: "Trier les rushs",
    description: "Organiser 02_RUSHS par catégories.",
    icon: "arrow-down-up",
    tone: "accent",
    route: "/modules/trieur-medias",
  },
  {
    title: "Sélection portfolio",
    description: "Présélection des meilleures photos.",
    icon: "sparkles",
    tone: "ia",
    route: "/modules/portfolio",
  },
  {
    title: "Couverture",
    description: "Phases de la journée + trous.",
    icon: "list-checks",
    tone: "accent",
    route: "/modules/couverture",
  },
  {
    title: "Vérifier la livraison",
    description: "Contrôler la galerie client.",
    icon: "package-check",
    tone: "accent",
    route: "/modules/verif-livraison",
  },
  {
    title: "Rapport de galerie",
    description: "Générer un rapport dans 09_RAPPORTS.",
    icon: "file-text",
    tone: "accent",
    route: "/modules/rapport-galerie",
  },
];

/** The project's folder and the tools that work on it, each opening on this project. */
export function Overview({ project, onOpen }: { project: Project; onOpen: (route: string) => void }) {
  return (
    <div className="flex flex-col gap-5">
      <Card title="Dossier du projet">
        <FolderPath path={project.mainFolder} className="block font-mono text-sm text-ink" />
        <p className="mt-2 text-sm text-muted">
          L'arborescence standard (rushs, sélections, montage, exports, galerie, rapports) est en place. Ouvrez un
          module ci-dessous : il ciblera automatiquement le bon dossier de ce projet.
        </p>
      </Card>
      <h2 className="text-base font-semibold text-ink">Travailler sur ce projet</h2>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3">
        {SHORTCUTS.map((shortcut) => (
          <ToolCard key={shortcut.route} {...shortcut} onClick={() => onOpen(shortcut.route)} />
        ))}
      </div>
    </div>
  );
}
