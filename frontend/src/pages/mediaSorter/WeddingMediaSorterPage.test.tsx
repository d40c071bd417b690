// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { notifyScopeChange } from "../../services/store";
import { fakeCore, type FakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage, toastTexts } from "../../services/testPage";
import { WeddingMediaSorterPage } from "./WeddingMediaSorterPage";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(() => Promise.resolve(() => undefined)),
  openDialog: vi.fn(),
}));

const PLAN = { planId: "p1", total: 3, destRoot: "/trie", byCategory: { PHOTOS_RAW: 2, VIDEOS: 1 }, actions: [] };
const REPORT = { mode: "copy", total: 3, done: 3, failed: 0, results: [] };

let core: FakeCore;
let scopes = 0;

/** Each long command ends at once: with its result, or refused with the given text. */
function managed(outcomes: Record<string, { result: unknown } | { refusal: string }>) {
  core.answer({
    start_managed_operation: ({ requestId, command }) => {
      const outcome = outcomes[command as string];
      const refused = outcome !== undefined && "refusal" in outcome;
      return {
        id: requestId,
        command,
        status: refused ? "error" : "done",
        summaryJson: refused ? null : JSON.stringify(outcome?.result ?? null),
        errorMessage: refused ? outcome.refusal : null,
        persistenceError: false,
      };
    },
  });
}

async function chooseFolders() {
  vi.mocked(openDialog).mockResolvedValueOnce("/brut").mockResolvedValueOnce("/trie");
  const [sourceButton, destButton] = screen.getAllByRole("button", { name: "Choisir…" });
  await act(async () => {
    fireEvent.click(sourceButton!);
  });
  await act(async () => {
    fireEvent.click(destButton!);
  });
}

beforeEach(() => {
  // A scope of its own for each test: the page state store keeps the others' folders apart.
  localStorage.clear();
  localStorage.setItem("zvkd-active-project", `scope-${++scopes}`);
  notifyScopeChange();
  vi.mocked(openDialog).mockReset();
  core = fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    get_studio_settings: () => ({ defaultExportFolder: "" }),
  });
});

afterEach(cleanup);

describe("the media sorter page", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("simulates the sort of the chosen folders, then copies that plan and shows its report", async () => {
    managed({ plan_media_sort: { result: PLAN }, apply_media_sort: { result: REPORT } });
    await renderPage(<WeddingMediaSorterPage />);
    await chooseFolders();
    await clickButton("Simuler le tri");
    expect(screen.getByText("Simulation — 3 fichier(s)")).toBeTruthy();
    await clickButton("Copier (source conservée)");
    const launches = core.argsOf("start_managed_operation").map(({ command, args }) => [command, args]);
    expect(launches).toEqual([
      ["plan_media_sort", expect.objectContaining({ source: "/brut", dest: "/trie" })],
      ["apply_media_sort", expect.objectContaining({ planId: "p1", mode: "copy" })],
    ]);
    expect(screen.getByText("✓ Tri terminé")).toBeTruthy();
    expect(screen.queryByText("Simulation — 3 fichier(s)")).toBeNull();
    expect(toastTexts()).toEqual([]);
  });

  it("tells a refused simulation in a toast and lets the user simulate again", async () => {
    managed({ plan_media_sort: { refusal: "Le dossier source est illisible" } });
    await renderPage(<WeddingMediaSorterPage />);
    await chooseFolders();
    await clickButton("Simuler le tri");
    expect(toastTexts()).toEqual(["Erreur | Le dossier source est illisible"]);
    expect(screen.queryByText(/Simulation —/)).toBeNull();
    expect((screen.getByRole("button", { name: "Simuler le tri" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
