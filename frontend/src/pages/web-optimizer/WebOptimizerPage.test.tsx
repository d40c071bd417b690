// @vitest-environment jsdom
import { cleanup, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { setActiveProjectId } from "../../services/activeProject";
import { fakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage } from "../../services/testPage";
import { WebOptimizerPage } from "./WebOptimizerPage";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(() => Promise.resolve(() => undefined)),
  openDialog: vi.fn(),
}));

const PROJECT = { id: "web-opt-project", coupleName: "Léa & Hugo", name: "Léa & Hugo", mainFolder: "D:/Mariages/LH" };
const PLAN = [{ source: "D:/Mariages/LH/07_GALERIE_CLIENT/PHOTOS_HD/a.jpg", seoName: "x-001.jpg", originalBytes: 10 }];

beforeEach(() => {
  localStorage.clear();
  setActiveProjectId(PROJECT.id);
  vi.mocked(openDialog).mockReset();
  fakeCore(vi.mocked(invoke), {
    list_projects: () => [PROJECT],
    list_web_presets: () => [{ key: "web_gallery", label: "Galerie web" }],
    get_studio_settings: () => ({ exportPrefix: "x", defaultExportFolder: "" }),
    start_managed_operation: ({ requestId, command }) => ({
      id: requestId,
      command,
      status: "done",
      summaryJson: JSON.stringify(PLAN),
      errorMessage: null,
      persistenceError: null,
    }),
  });
});

afterEach(cleanup);

describe("WebOptimizerPage", () => {
  it(
    "keeps the name preview when the project's output is taken again, and drops it for a source taken again",
    async () => {
      await renderPage(<WebOptimizerPage />);
      await screen.findByRole("button", { name: "Galerie HD du projet" });
      await clickButton("Galerie HD du projet");
      await clickButton("Sortie du projet");
      await clickButton("Aperçu des noms SEO");
      expect(await screen.findByText("Aperçu — 1 image(s)")).toBeTruthy();

      await clickButton("Sortie du projet");
      expect(screen.queryByText("Aperçu — 1 image(s)")).not.toBeNull();

      await clickButton("Galerie HD du projet");
      expect(screen.queryByText("Aperçu — 1 image(s)")).toBeNull();
    },
    PAGE_TEST_TIMEOUT_MS,
  );
});
