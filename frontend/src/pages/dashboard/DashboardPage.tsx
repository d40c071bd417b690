import { useNavigate } from "react-router";
import { useProjects } from "../../services/activeProject";
import { OPEN_OPERATIONS_EVENT } from "../../services/bridge";
import { OPERATIONS_CENTRE_ID } from "../../services/operations";
import { Button } from "../../shell/ui";
import { PageLayout } from "../../components/PageLayout";
import { headerSubtitle } from "./dashboardModel";
import { DashboardFigures } from "./DashboardFigures";
import { DeliveryReview, DELIVERY_REVIEW_ID } from "./DeliveryReview";
import { QuickActions } from "./QuickActions";
import { RecentProjects } from "./RecentProjects";
import { useDashboardData } from "./useDashboardData";

function scrollToElement(id: string): void {
  document.getElementById(id)?.scrollIntoView({ behavior: "smooth", block: "start" });
}

/** The first page: the studio in five figures, quick actions, recent projects, deliveries to check. */
export function DashboardPage() {
  const navigate = useNavigate();
  const { setActiveId } = useProjects();
  const { summary, load, error, core, reload } = useDashboardData();

  const openOperations = () => {
    window.dispatchEvent(new Event(OPEN_OPERATIONS_EVENT));
    scrollToElement(OPERATIONS_CENTRE_ID);
  };

  const checkProject = (projectId: string) => {
    setActiveId(projectId);
    void navigate("/modules/verif-livraison");
  };

  return (
    <PageLayout
      width="6xl"
      spacing="wide"
      eyebrow="Vue d'ensemble"
      title="Tableau de bord"
      subtitle={headerSubtitle(load, summary)}
      actions={
        <>
          <Button variant="secondary" icon="folder" onClick={() => void navigate("/projects")}>
            Parcourir les projets
          </Button>
          <Button icon="folder-plus" onClick={() => void navigate("/modules/generateur-projet")}>
            Créer un projet
          </Button>
        </>
      }
    >
      {load === "error" && (
        <div
          role="alert"
          className="flex flex-wrap items-center justify-between gap-3 rounded-lg border tone-danger px-4 py-3 text-sm"
        >
          <span className="min-w-0 break-words">{error}</span>
          <Button variant="danger" onClick={reload}>
            Réessayer
          </Button>
        </div>
      )}

      <DashboardFigures
        load={load}
        summary={summary}
        core={core}
        onProjects={() => void navigate("/projects")}
        onCards={() => void navigate("/modules/sante-cartes")}
        onChecks={() => scrollToElement(DELIVERY_REVIEW_ID)}
        onExports={openOperations}
      />

      <div className="grid gap-6 lg:grid-cols-[1.6fr_1fr]">
        <QuickActions onOpen={(route) => void navigate(route)} />
        <RecentProjects
          load={load}
          summary={summary}
          onOpen={(id) => void navigate(`/projects/${encodeURIComponent(id)}`)}
          onCreate={() => void navigate("/modules/generateur-projet")}
        />
      </div>

      <DeliveryReview load={load} summary={summary} onOpen={(href) => void navigate(href)} onCheck={checkProject} />
    </PageLayout>
  );
}
