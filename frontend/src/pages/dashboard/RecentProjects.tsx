import { Button, EmptyState } from "../../shell/ui";
import { recentProjectCard, type DashboardSummary, type LoadState } from "./dashboardModel";
import { ProjectCard } from "../../components/ProjectCard";

const SHOWN_PROJECTS = 3;

interface RecentProjectsProps {
  load: LoadState;
  summary: DashboardSummary | null;
  onOpen: (projectId: string) => void;
  onCreate: () => void;
}

function RecentProjectsBody({ load, summary, onOpen, onCreate }: RecentProjectsProps) {
  if (load === "loading") return <p className="text-sm text-muted">Chargement des projets…</p>;
  if (load === "error" || !summary)
    return <p className="text-sm text-muted">Les projets récents ne peuvent pas être affichés.</p>;
  if (summary.recentProjects.length === 0) {
    return (
      <EmptyState
        title="Aucun projet pour l'instant"
        description="Créez votre premier projet mariage : l'arborescence et les documents de suivi seront générés automatiquement."
        action={<Button onClick={onCreate}>Créer un nouveau projet</Button>}
      />
    );
  }
  return (
    // Side by side where the column is wide enough, so the empty cover areas do not tower.
    <div className="grid gap-3 sm:grid-cols-3 lg:grid-cols-2">
      {summary.recentProjects.slice(0, SHOWN_PROJECTS).map((project) => {
        const card = recentProjectCard(project);
        return (
          <ProjectCard
            key={card.id}
            name={card.name}
            date={card.date}
            place={card.place}
            onClick={() => onOpen(card.id)}
          />
        );
      })}
    </div>
  );
}

/** The three most recent active projects, to pick up where the work stopped. */
export function RecentProjects(props: RecentProjectsProps) {
  return (
    <section aria-labelledby="recent-projects-title" className="flex flex-col gap-3">
      <h2 id="recent-projects-title" className="text-lg font-semibold text-ink">
        Projets récents
      </h2>
      <RecentProjectsBody {...props} />
    </section>
  );
}
