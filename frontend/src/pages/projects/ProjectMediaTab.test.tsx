// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openDialog } from "../../platform";
import { callCommand } from "../../services/bridge";
import type { MediaFile, ScanSummary } from "../../services/commands.generated";
import { PAGE_TEST_TIMEOUT_MS, toastTexts } from "../../services/testPage";
import { ToastProvider } from "../../services/toasts";
import { ProjectMediaTab } from "./ProjectMediaTab";

vi.mock("../../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));
vi.mock("../../services/bridge", async (original) => ({ ...(await original<object>()), callCommand: vi.fn() }));

function file(id: string, fileName: string): MediaFile {
  return {
    id,
    filePath: `/rushes/${fileName}`,
    fileName,
    extension: "jpg",
    mediaType: "photo",
    sizeBytes: 1024,
    status: "ok",
    missing: false,
  };
}

const SUMMARY: ScanSummary = {
  total: 1,
  inserted: 1,
  alreadyKnown: 0,
  updated: 0,
  missing: 0,
  complete: true,
  errors: [],
  byType: {},
};

type Handler = (args: Record<string, unknown>) => unknown;
let answers: Record<string, Handler>;
let project = 0;

beforeEach(() => {
  answers = { list_media_files: () => [], get_media_thumbnail: () => null };
  vi.mocked(callCommand).mockReset();
  vi.mocked(callCommand).mockImplementation(
    async (command: string, args?: unknown) => answers[command]?.(args as Record<string, unknown>) as never,
  );
  vi.mocked(openDialog).mockResolvedValue("/rushes");
});

afterEach(cleanup);

async function show(projectId: string) {
  const tab = (id: string) => (
    <ToastProvider>
      <ProjectMediaTab projectId={id} />
    </ToastProvider>
  );
  let shown: ReturnType<typeof render> | undefined;
  await act(async () => {
    shown = render(tab(projectId));
  });
  return shown;
}

async function importFolder() {
  await act(async () => {
    fireEvent.click(screen.getAllByRole("button", { name: "Importer un dossier…" })[0] as HTMLElement);
  });
}

describe("a project's media tab", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("tells a refused scan in the tab, not in a toast; a scan that passes shows its summary and the files read again", async () => {
    await show(`p${(project += 1)}`);
    answers.scan_media_folder = () => {
      throw "Dossier illisible : /rushes";
    };
    await importFolder();
    expect(screen.getByRole("alert").textContent).toBe("Dossier illisible : /rushes");
    expect(toastTexts()).toEqual([]);

    answers.scan_media_folder = () => SUMMARY;
    answers.list_media_files = () => [file("f1", "IMG_0001.jpg")];
    await importFolder();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Scan terminé : 1 fichier(s) trouvés, 1 nouveaux, 0 modifiés, 0 disparus.")).toBeTruthy();
    expect(screen.getByText(/^1 \/ 1 affiché\(s\) — 1 fichier\(s\)/)).toBeTruthy();
    expect(vi.mocked(callCommand).mock.calls.filter(([command]) => command === "list_media_files")).toHaveLength(2);
  });

  it("keeps the files read after an import when the list read on arrival comes back later", async () => {
    let answerArrival: () => void = () => {};
    answers.list_media_files = () => new Promise((resolve) => (answerArrival = () => resolve([])));
    await show(`p${(project += 1)}`);
    answers.scan_media_folder = () => SUMMARY;
    answers.list_media_files = () => [file("f1", "IMG_0001.jpg")];
    await importFolder();
    await act(async () => answerArrival());
    expect(screen.getByText(/^1 \/ 1 affiché\(s\) — 1 fichier\(s\)/)).toBeTruthy();
    expect(screen.queryByText("Aucun média importé")).toBeNull();
  });
});
