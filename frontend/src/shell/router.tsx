import type { ReactNode } from "react";
import { createBrowserRouter, type RouteObject } from "react-router";
import { SecureCardBackupPage } from "../pages/backup/SecureCardBackupPage";
import { CardHealthPage } from "../pages/cards/CardHealthPage";
import { DashboardPage } from "../pages/dashboard/DashboardPage";
import { FollowupPage } from "../pages/followup/FollowupPage";
import { HeroShotFinderPage } from "../pages/hero/HeroShotFinderPage";
import { PortfolioCuratorPage } from "../pages/portfolio/PortfolioCuratorPage";
import { ProjectGeneratorPage } from "../pages/projectGenerator/ProjectGeneratorPage";
import { SettingsPage } from "../pages/settings/SettingsPage";
import { TeaserLivePrepPage } from "../pages/teaser/TeaserLivePrepPage";
import { TestimonialMatcherPage } from "../pages/testimonials/TestimonialMatcherPage";
import { ToolPlaceholder } from "../pages/ToolPlaceholder";
import { ROUTE_PATHS, type RoutePath } from "../routes";
import { AppLayout } from "./AppLayout";
import { RouteError } from "./RouteError";

// The page of each route. A tool without its page yet shows its title through ToolPlaceholder;
// its line here changes when the page arrives.
const PAGES: Record<RoutePath, ReactNode> = {
  "/": <DashboardPage />,
  "/projects": <ToolPlaceholder />,
  "/projects/:id": <ToolPlaceholder />,
  "/settings": <SettingsPage />,
  "/modules/generateur-projet": <ProjectGeneratorPage />,
  "/modules/sauvegarde-carte": <SecureCardBackupPage />,
  "/modules/trieur-medias": <ToolPlaceholder />,
  "/modules/doublons": <ToolPlaceholder />,
  "/modules/verif-livraison": <ToolPlaceholder />,
  "/modules/verif-galerie": <ToolPlaceholder />,
  "/modules/optimiseur-web": <ToolPlaceholder />,
  "/modules/portfolio": <PortfolioCuratorPage />,
  "/modules/photo-hero": <HeroShotFinderPage />,
  "/modules/carrousel": <ToolPlaceholder />,
  "/modules/avant-apres": <ToolPlaceholder />,
  "/modules/coherence-marque": <ToolPlaceholder />,
  "/modules/album": <ToolPlaceholder />,
  "/modules/couverture": <ToolPlaceholder />,
  "/modules/rapport-galerie": <ToolPlaceholder />,
  "/modules/suivi-client": <FollowupPage />,
  "/modules/teaser-live": <TeaserLivePrepPage />,
  "/modules/sante-cartes": <CardHealthPage />,
  "/modules/apercus-raw": <ToolPlaceholder />,
  "/modules/avis-photos": <TestimonialMatcherPage />,
  "/modules/demo-video": <ToolPlaceholder />,
};

/** One layout route whose children are the pages, on the window location's path. */
export function createAppRouter() {
  const routes: RouteObject[] = [
    {
      element: <AppLayout />,
      errorElement: <RouteError />,
      children: ROUTE_PATHS.map((path) => ({ path, element: PAGES[path] })),
    },
  ];
  return createBrowserRouter(routes);
}
