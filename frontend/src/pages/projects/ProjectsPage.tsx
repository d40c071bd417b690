import { useCallback, useEffect } from "react";
import { useNavigate } from "react-router";
import type { Project } from "../../services/commands.generated";
import { useCommand } from "../../services/useCommand";
import { Button, EmptyState } from "../../shell/ui";
import { PageLayout } from "../../components/PageLayout";
import { ProjectCard } from "../../components/ProjectCard";

type Loaded = { state: "loading" } | { state: "error" } | { state: "ready"; projects: Project[] };

function loadedProjects({
  busy,
  error,
  result,
}: {
  busy: boolean;
  error: string | null;
  result: Project[] | null;
}): Loaded {
  if (busy) return { state: "loading" };
  if (error !== null) return { state: "error" };
  return result === null ? { state: "loading" } : { state: "ready", projects: result };
}

/** Every project of the catalogue, read again each time the page is shown. */
export function ProjectsPage() {
  const navigate = useNavigate();
  // The failure is told in the page, in its own words; the newest read wins.
  const listing = useCommand("list_projects", { latest: true, whileShown: true, failureShown: "inline" });
  const { run: list } = listing;
  const retry = useCallback(() => void list({}), [list]);
  useEffect(() => {
    retry();
  }, [retry]);
  const loaded = loadedProjects(listing);
  const count = loaded.state === "ready" ? loaded.projects.length : 0;

  return (
    <PageLayout
      width="6xl"
      eyebrow="Projet"
      title="Projets"
      subtitle={`${count} projet(s)`}
      actions={
        <Button icon="folder-plus" onClick={() => void navigate("/modules/generateur-projet")}>
          Nouveau projet mariage
        </Button>
      }
    >
      {loaded.state === "loading" && <p className="animate-pulse text-sm text-muted">Chargement des projets…</p>}
      {loaded.state === "error" && (
        <div className="tone-danger flex items-center gap-3 rounded-lg border px-4 py-3 text-sm" role="alert">
          <span>Impossible de charger les projets.</span>
          <button type="button" className="underline" onClick={retry}>
            Réessayer
          </button>
        </div>
      )}
      {loaded.state === "ready" && loaded.projects.length === 0 && (
        <EmptyState
          title="Aucun projet"
          description="Le premier projet créé apparaîtra ici avec son état de livraison."
        />
      )}
      {loaded.state === "ready" && loaded.projects.length > 0 && (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3">
          {loaded.projects.map((project) => (
            <ProjectCard
              key={project.id}
              name={project.coupleName}
              date={project.eventDate}
              place={project.location}
              onClick={() => void navigate(`/projects/${encodeURIComponent(project.id)}`)}
            />
          ))}
        </div>
      )}
    </PageLayout>
  );
}
