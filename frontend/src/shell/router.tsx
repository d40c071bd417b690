import type { ReactNode } from "react";
import { createBrowserRouter, type RouteObject } from "react-router";
import { AlbumSmartSelectorPage } from "../pages/album/AlbumSmartSelectorPage";
import { SecureCardBackupPage } from "../pages/backup/SecureCardBackupPage";
import { BeforeAfterExporterPage } from "../pages/beforeAfter/BeforeAfterExporterPage";
import { BrandConsistencyCheckerPage } from "../pages/brand/BrandConsistencyCheckerPage";
import { CardHealthPage } from "../pages/cards/CardHealthPage";
import { InstagramCarouselBuilderPage } from "../pages/carousel/InstagramCarouselBuilderPage";
import { WeddingCoverageCheckerPage } from "../pages/coverage/WeddingCoverageCheckerPage";
import { DashboardPage } from "../pages/dashboard/DashboardPage";
import { DeliveryCheckerPage } from "../pages/delivery/DeliveryCheckerPage";
import { DemoReelSelectorPage } from "../pages/demoReel/DemoReelSelectorPage";
import { MediaDuplicateFinderPage } from "../pages/duplicates/MediaDuplicateFinderPage";
import { FollowupPage } from "../pages/followup/FollowupPage";
import { GalleryUploadVerifierPage } from "../pages/gallery-check/GalleryUploadVerifierPage";
import { GalleryReportPage } from "../pages/gallery-report/GalleryReportPage";
import { HeroShotFinderPage } from "../pages/hero/HeroShotFinderPage";
import { WeddingMediaSorterPage } from "../pages/mediaSorter/WeddingMediaSorterPage";
import { PortfolioCuratorPage } from "../pages/portfolio/PortfolioCuratorPage";
import { ProjectGeneratorPage } from "../pages/projectGenerator/ProjectGeneratorPage";
import { ProjectPage } from "../pages/projects/ProjectPage";
import { ProjectsPage } from "../pages/projects/ProjectsPage";
import { RawPreviewExtractorPage } from "../pages/rawPreviews/RawPreviewExtractorPage";
import { SettingsPage } from "../pages/settings/SettingsPage";
import { TeaserLivePrepPage } from "../pages/teaser/TeaserLivePrepPage";
import { TestimonialMatcherPage } from "../pages/testimonials/TestimonialMatcherPage";
import { WebOptimizerPage } from "../pages/web-optimizer/WebOptimizerPage";
import { ROUTE_PATHS, type RoutePath } from "../routes";
import { AppLayout } from "./AppLayout";
import { RouteError } from "./RouteError";

// The page of each route.
const PAGES: Record<RoutePath, ReactNode> = {
  "/": <DashboardPage />,
  "/projects": <ProjectsPage />,
  "/projects/:id": <ProjectPage />,
  "/settings": <SettingsPage />,
  "/modules/generateur-projet": <ProjectGeneratorPage />,
  "/modules/sauvegarde-carte": <SecureCardBackupPage />,
  "/modules/trieur-medias": <WeddingMediaSorterPage />,
  "/modules/doublons": <MediaDuplicateFinderPage />,
  "/modules/verif-livraison": <DeliveryCheckerPage />,
  "/modules/verif-galerie": <GalleryUploadVerifierPage />,
  "/modules/optimiseur-web": <WebOptimizerPage />,
  "/modules/portfolio": <PortfolioCuratorPage />,
  "/modules/photo-hero": <HeroShotFinderPage />,
  "/modules/carrousel": <InstagramCarouselBuilderPage />,
  "/modules/avant-apres": <BeforeAfterExporterPage />,
  "/modules/coherence-marque": <BrandConsistencyCheckerPage />,
  "/modules/album": <AlbumSmartSelectorPage />,
  "/modules/couverture": <WeddingCoverageCheckerPage />,
  "/modules/rapport-galerie": <GalleryReportPage />,
  "/modules/suivi-client": <FollowupPage />,
  "/modules/teaser-live": <TeaserLivePrepPage />,
  "/modules/sante-cartes": <CardHealthPage />,
  "/modules/apercus-raw": <RawPreviewExtractorPage />,
  "/modules/avis-photos": <TestimonialMatcherPage />,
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
