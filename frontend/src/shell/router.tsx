import type { ReactNode } from "react";
import { createBrowserRouter, type RouteObject } from "react-router";
import { SecureCardBackupPage } from "../pages/backup/SecureCardBackupPage";
import { DashboardPage } from "../pages/dashboard/DashboardPage";
import { DemoReelSelectorPage } from "../pages/demoReel/DemoReelSelectorPage";
import { HeroShotFinderPage } from "../pages/hero/HeroShotFinderPage";
import { PortfolioCuratorPage } from "../pages/portfolio/PortfolioCuratorPage";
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
  "/settings": <ToolPlaceholder />,
  "/modules/generateur-projet": <ToolPlaceholder />,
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
  "/modules/suivi-client": <ToolPlaceholder />,
  "/modules/teaser-live": <ToolPlaceholder />,
  "/modules/sante-cartes": <ToolPlaceholder />,
  "/modules/apercus-raw": <ToolPlaceholder />,
  "/modules/avis-photos": <ToolPlaceholder />,
  "/modules/demo-video": <DemoReelSelectorPage />,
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
