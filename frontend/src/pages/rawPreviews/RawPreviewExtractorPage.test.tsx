// @vitest-environment jsdom
import { act, cleanup, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { notifyScopeChange } from "../../services/store";
import { fakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage, toastTexts } from "../../services/testPage";
import { RawPreviewExtractorPage } from "./RawPreviewExtractorPage";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(() => Promise.resolve(() => undefined)),
  openDialog: vi.fn(),
}));

const raw = (folder: string, name: string) => ({
  path: `${folder}/${name}`,
  fileName: name,
  sizeBytes: 1,
  hasPreview: false,
  previewStatus: "absent",
  error: null,
});

let scopes = 0;
/** The scans asked of the core, by folder, each answered when the test says. */
let scans: Map<string, (outcome: { entries: unknown[] } | { refusal: string }) => void>;

beforeEach(() => {
  // A scope of its own for each test: the page state store keeps the others' lists apart.
  localStorage.clear();
  localStorage.setItem("zvkd-active-project", `scope-${++scopes}`);
  notifyScopeChange();
  vi.mocked(openDialog).mockReset();
  scans = new Map();
  fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    get_studio_settings: () => ({ defaultExportFolder: "" }),
    start_managed_operation: ({ requestId, command, args }) =>
      new Promise((resolve) => {
        scans.set((args as { folder: string }).folder, (outcome) => {
          const refused = "refusal" in outcome;
          resolve({
            id: requestId,
            command,
            status: refused ? "error" : "done",
            summaryJson: refused ? null : JSON.stringify(outcome.entries),
            errorMessage: refused ? outcome.refusal : null,
            persistenceError: false,
          });
        });
      }),
  });
});

afterEach(cleanup);

async function chooseFolder(folder: string) {
  vi.mocked(openDialog).mockResolvedValueOnce(folder);
  await clickButton("Choisir un dossier RAW…");
}

async function answerScan(folder: string, outcome: { entries: unknown[] } | { refusal: string }) {
  await act(async () => scans.get(folder)?.(outcome));
}

describe("the RAW preview page", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("keeps the list of the folder chosen last when an earlier folder's scan ends after it", async () => {
    await renderPage(<RawPreviewExtractorPage />);
    await chooseFolder("/lent");
    await chooseFolder("/rapide");
    await answerScan("/rapide", { entries: [raw("/rapide", "B.CR3")] });
    await answerScan("/lent", { entries: [raw("/lent", "A.CR2"), raw("/lent", "C.CR2")] });
    expect(screen.getByText("B.CR3")).toBeTruthy();
    expect(screen.queryByText("A.CR2")).toBeNull();
    expect(screen.queryByText("analyse…")).toBeNull();
  });

  it("tells a refused scan in a toast and is ready for another folder", async () => {
    await renderPage(<RawPreviewExtractorPage />);
    await chooseFolder("/a");
    await answerScan("/a", { refusal: "Dossier illisible" });
    expect(toastTexts()).toEqual(["Erreur | Dossier illisible"]);
    expect(screen.queryByText("analyse…")).toBeNull();
  });
});
