import { describe, expect, it } from "vitest";
import { fieldsOfKind, type PageStateDefinition } from "./services/store";

// The fields each page's state treats as results (dropped past the store's limits even once
// written) and as busy flags (a true one keeps the whole scope): what a page left behind keeps
// rests on these lists, so a field moved to another kind changes what a studio finds on return. A
// page kept per record has one group per record, each evicted on its own.
const EXPECTED: Readonly<Record<string, { result: string[]; busy: string[]; perRecord?: true }>> = {
  AlbumSmartSelectorPage: { result: ["progress"], busy: ["busy"] },
  BeforeAfterExporterPage: { result: ["report", "composite"], busy: ["planning", "busy"] },
  BrandConsistencyCheckerPage: { result: ["results", "progress"], busy: ["busy"] },
  ClientDeliveryCheckerPage: { result: ["presets", "report"], busy: ["busy"] },
  ClientEmotionReportPage: { result: ["report", "thumbs", "progress"], busy: ["busy"] },
  DemoReelSelectorPage: { result: [], busy: ["detecting"] },
  GalleryUploadVerifierPage: { result: ["report"], busy: ["busy"] },
  HeroShotFinderPage: { result: ["heroes", "progress"], busy: ["busy"] },
  InstagramCarouselBuilderPage: { result: ["progress"], busy: ["busy"] },
  MediaDuplicateFinderPage: { result: ["report", "result", "restoreReport"], busy: ["scanning", "busy"] },
  // One group per project: "ProjectMedia.<project>.<field>".
  ProjectMedia: { result: ["files", "summary", "error"], busy: ["busy"], perRecord: true },
  PortfolioCuratorPage: { result: ["images", "progress"], busy: ["busy"] },
  RawPreviewExtractorPage: { result: ["entries", "progress", "report"], busy: ["scanning", "busy"] },
  SecureCardBackupPage: { result: ["volumes", "progress", "report"], busy: ["loadingVols", "busy"] },
  TeaserLivePrepPage: { result: [], busy: ["busy"] },
  TestimonialMatcherPage: { result: ["photos", "thumbs", "list"], busy: [] },
  WebsiteGalleryOptimizerPage: { result: ["presets", "plan", "progress", "report"], busy: ["busy"] },
  WeddingCoverageCheckerPage: { result: ["images", "thumbs", "report"], busy: ["busy"] },
  WeddingMediaSorterPage: { result: ["plan", "progress", "report"], busy: ["planning", "busy"] },
};

function isDefinition(value: unknown): value is PageStateDefinition {
  return typeof value === "object" && value !== null && "page" in value && "fields" in value;
}

const declared = Object.values(import.meta.glob("./pages/*/pageState.ts", { eager: true }))
  .flatMap((module) => Object.values(module as Record<string, unknown>))
  .filter(isDefinition);

describe("the kinds each page declares", () => {
  it("finds the pages' declarations", () => {
    expect(declared.length).toBeGreaterThan(0);
  });

  it.each(declared.map((definition) => [definition.page, definition] as const))(
    "%s keeps its results and busy flags, in one group or one per record",
    (page, definition) => {
      const expected = EXPECTED[page];
      expect(expected, `no expected kinds written here for ${page}`).toBeDefined();
      expect(fieldsOfKind(definition, "result").sort()).toEqual([...(expected?.result ?? [])].sort());
      expect(fieldsOfKind(definition, "busy").sort()).toEqual([...(expected?.busy ?? [])].sort());
      expect(definition.perRecord).toBe(expected?.perRecord ?? false);
    },
  );
});
