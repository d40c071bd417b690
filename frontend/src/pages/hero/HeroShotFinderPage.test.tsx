// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { notifyScopeChange } from "../../services/store";
import { fakeCore, type FakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage, toastTexts } from "../../services/testPage";
import { HeroShotFinderPage } from "./HeroShotFinderPage";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(() => Promise.resolve(() => undefined)),
  openDialog: vi.fn(),
}));

const ANALYSIS = {
  width: 6000,
  height: 4000,
  orientation: "landscape",
  heroScore: 82,
  technical: 75,
  textZone: "top",
  textSpace: 40,
  recommendDesktop: true,
  recommendMobile: false,
};
const hero = (folder: string, name: string) => ({
  path: `${folder}/${name}`,
  fileName: name,
  mediaType: "photo",
  sizeBytes: 10,
  analysis: ANALYSIS,
});

let core: FakeCore;
let scopes = 0;
/** The answer of the next hero analysis, given by the test when it chooses. */
let answerAnalysis: (outcome: { heroes: unknown[] } | { refusal: string }) => void;

function operation(requestId: unknown, command: unknown, outcome: { result: unknown } | { refusal: string }) {
  const refused = "refusal" in outcome;
  return {
    id: requestId,
    command,
    status: refused ? "error" : "done",
    summaryJson: refused ? null : JSON.stringify(outcome.result),
    errorMessage: refused ? outcome.refusal : null,
    persistenceError: false,
  };
}

async function chooseFolder(folder: string) {
  vi.mocked(openDialog).mockResolvedValueOnce(folder);
  await clickButton("Choisir un dossier…");
}

beforeEach(() => {
  // A scope of its own for each test: the page state store keeps the others' pictures apart.
  localStorage.clear();
  localStorage.setItem("zvkd-active-project", `scope-${++scopes}`);
  notifyScopeChange();
  vi.mocked(openDialog).mockReset();
  core = fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    get_studio_settings: () => ({ defaultExportFolder: "" }),
    get_media_thumbnail: () => null,
    start_managed_operation: ({ requestId, command, args }) => {
      if (command === "export_selection") {
        const { destDir, files } = args as { destDir: string; files: string[] };
        return operation(requestId, command, { result: { destDir, copied: files.length, failed: 0 } });
      }
      return new Promise((resolve) => {
        answerAnalysis = (outcome) =>
          resolve(operation(requestId, command, "refusal" in outcome ? outcome : { result: outcome.heroes }));
      });
    },
  });
});

afterEach(cleanup);

async function answer(outcome: { heroes: unknown[] } | { refusal: string }) {
  await act(async () => answerAnalysis(outcome));
}

describe("the hero finder page", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("shows the heroes of the analysed folder and exports the chosen ones", async () => {
    await renderPage(<HeroShotFinderPage />);
    await chooseFolder("/mariage");
    await clickButton("Détecter les héros");
    expect(screen.getByRole("button", { name: "Analyse…" })).toBeTruthy();
    await answer({ heroes: [hero("/mariage", "a.jpg"), hero("/mariage", "b.jpg")] });
    expect(screen.getByText("2 image(s) analysée(s), triées par potentiel héro.")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByTitle("/mariage/b.jpg"));
    });
    vi.mocked(openDialog).mockResolvedValueOnce("/export");
    await clickButton("Exporter les bannières…");
    await act(async () => undefined);
    const exported = core.argsOf("start_managed_operation").find(({ command }) => command === "export_selection");
    expect(exported?.args).toMatchObject({ sourceFolder: "/mariage", files: ["/mariage/b.jpg"], destDir: "/export" });
    expect(toastTexts()).toEqual(["Export terminé | 1 fichier(s) exporté(s), 0 échec(s). Destination : /export"]);
  });

  it("drops a reply for a folder no longer chosen", async () => {
    await renderPage(<HeroShotFinderPage />);
    await chooseFolder("/avant");
    await clickButton("Détecter les héros");
    await chooseFolder("/apres");
    await answer({ heroes: [hero("/avant", "a.jpg")] });
    expect(screen.queryByText(/image\(s\) analysée\(s\)/)).toBeNull();
    expect(screen.getByRole("button", { name: "Détecter les héros" })).toBeTruthy();
  });

  it("tells a refused analysis in a toast", async () => {
    await renderPage(<HeroShotFinderPage />);
    await chooseFolder("/mariage");
    await clickButton("Détecter les héros");
    await answer({ refusal: "Dossier illisible" });
    expect(toastTexts()).toEqual(["Erreur | Dossier illisible"]);
    expect(screen.getByRole("button", { name: "Détecter les héros" })).toBeTruthy();
  });
});
