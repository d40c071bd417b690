import { useEffect } from "react";
import { Link, useLocation, useNavigate, useParams, useSearchParams } from "react-router";
import { useProjects } from "../../services/activeProject";
import type { Project } from "../../services/commands.generated";
import { useCommand } from "../../services/useCommand";
import { Icon } from "../../shell/icons";
import { Button, EmptyState, StatusPill } from "../../shell/ui";
import { ProjectHistoryTab } from "./ProjectHistoryTab";
import { ProjectReportsTab } from "./ProjectReportsTab";
import { ProjectMediaTab } from "./ProjectMediaTab";
import { Overview } from "./ProjectOverview";
import { currentTab, PROJECT_TABS, type ProjectTab } from "./projectModel";

function projectLine(project: Project): string {
  const parts = [project.eventDate, project.location || "lieu non renseigné", project.eventType];
  if (project.packageName) parts.push(project.packageName);
  return parts.join(" · ");
}

/** One project, its four tabs; the tab and the report shown live in the address. */
export function ProjectPage() {
  const { id = "" } = useParams();
  const navigate = useNavigate();
  const location = useLocation();
  const [search, setSearch] = useSearchParams();
  const { activeId, setActiveId } = useProjects();
  // The project shown last wins: a late reply for the one left before is dropped.
  const loading = useCommand("get_project", { latest: true, whileShown: true });
  const { run: load, busy, error } = loading;
  const justCreated = (location.state as { justCreated?: boolean } | null)?.justCreated === true;
  const tab = currentTab(search.get("tab"));

  useEffect(() => {
    void load({ id });
  }, [id, load]);

  const chooseTab = (next: ProjectTab) =>
    setSearch(
      (params) => {
        const written = new URLSearchParams(params);
        if (next === "Vue d'ensemble") written.delete("tab");
        else written.set("tab", next);
        return written;
      },
      { replace: true },
    );

  if (error !== null) return <EmptyState title="Projet introuvable" description={error} />;
  const project = busy ? null : loading.result;
  if (project === null) return <p className="animate-pulse text-sm text-muted">Chargement du projet…</p>;

  const openTool = (route: string) => {
    setActiveId(project.id);
    void navigate(route);
  };

  return (
    <div className="flex w-full max-w-6xl flex-col gap-5">
      {justCreated && (
        <div className="tone-safe rounded-lg border px-4 py-3 text-sm" role="status" aria-live="polite">
          Projet créé : l'arborescence, la fiche client, la checklist et le rapport de création ont été générés.
        </div>
      )}
      <Link to="/projects" className="inline-flex w-fit items-center gap-1 text-sm text-muted hover:text-ink">
        <Icon name="chevron-left" />
        Projets
      </Link>
      <header className="flex flex-wrap items-start justify-between gap-4">
        <div className="min-w-0">
          <h1 className="font-serif text-2xl font-semibold text-ink">{project.coupleName}</h1>
          <p className="mt-1 text-sm text-muted">{projectLine(project)}</p>
        </div>
        {activeId === project.id ? (
          <StatusPill status="in_progress" label="Projet actif" />
        ) : (
          <Button variant="secondary" onClick={() => setActiveId(project.id)}>
            Travailler sur ce projet
          </Button>
        )}
      </header>
      <div role="tablist" aria-label="Sections du projet" className="flex gap-1 border-b border-line">
        {PROJECT_TABS.map((label) => (
          <button
            key={label}
            type="button"
            role="tab"
            aria-selected={tab === label}
            onClick={() => chooseTab(label)}
            className={`-mb-px border-b-2 px-3 py-2 text-sm ${tab === label ? "border-accent text-ink" : "border-transparent text-muted hover:text-ink"}`}
          >
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={tab}>
        {tab === "Vue d'ensemble" && <Overview project={project} onOpen={openTool} />}
        {tab === "Médias" && <ProjectMediaTab projectId={project.id} />}
        {tab === "Rapports" && <ProjectReportsTab key={project.id} projectId={project.id} />}
        {tab === "Historique" && <ProjectHistoryTab key={project.id} projectId={project.id} />}
      </div>
    </div>
  );
}
