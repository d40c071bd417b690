// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { notifyScopeChange } from "../../services/store";
import { fakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage } from "../../services/testPage";
import { GalleryReportPage } from "./GalleryReportPage";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(() => Promise.resolve(() => undefined)),
  openDialog: vi.fn(),
}));

const SUMMARY = {
  totalAnalyzed: 3,
  byFormat: { JPG: 3 },
  bands: { excellent: 1, good: 1, average: 1, weak: 0, poor: 0 },
  avgTechnical: 71,
  avgSharpness: 60,
  avgExposure: 80,
  avgBrightness: 55,
  avgSaturation: 40,
  avgContrast: 35,
  avgWarmth: 52,
  ambiance: "lumineuse et équilibrée",
  topShots: [],
};

let answers: Array<{ status: string; summaryJson: string | null; errorMessage: string | null }> = [];

beforeEach(() => {
  localStorage.clear();
  notifyScopeChange();
  vi.mocked(openDialog).mockReset();
  fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    start_managed_operation: ({ requestId, command }) => ({
      id: requestId,
      command,
      ...answers.shift(),
      persistenceError: null,
    }),
  });
});

afterEach(cleanup);

describe("GalleryReportPage", () => {
  it(
    "drops the report when a new summary of the gallery fails",
    async () => {
      answers = [
        { status: "done", summaryJson: JSON.stringify(SUMMARY), errorMessage: null },
        { status: "error", summaryJson: null, errorMessage: "Analyse impossible : /galerie/a.jpg" },
      ];
      await renderPage(<GalleryReportPage />);
      vi.mocked(openDialog).mockResolvedValueOnce("/galerie");
      await clickButton("Choisir un dossier…");
      await clickButton("Générer le rapport");
      expect(await screen.findByText("Galerie lumineuse et équilibrée.")).toBeTruthy();

      fireEvent.click(screen.getByRole("button", { name: /Générer le rapport/ }));
      await waitFor(() => expect(screen.queryByText("Galerie lumineuse et équilibrée.")).toBeNull());
    },
    PAGE_TEST_TIMEOUT_MS,
  );
});
