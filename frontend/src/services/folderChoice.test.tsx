// @vitest-environment jsdom
import { act, cleanup, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../platform";
import { ToastProvider, useFolderChoice } from "./ui";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

afterEach(() => {
  cleanup();
  vi.mocked(openDialog).mockReset();
  vi.mocked(invoke).mockReset();
});

/** Chooses through the hook with the dialog's answer; gives what was handed on. */
async function choose(kind: "chooseFolder" | "chooseExportFolder", answer: () => Promise<unknown>) {
  vi.mocked(openDialog).mockImplementation(answer as typeof openDialog);
  vi.mocked(invoke).mockResolvedValue({ defaultExportFolder: "/exports" });
  const { result } = renderHook(() => useFolderChoice(), { wrapper: ToastProvider });
  const taken: string[] = [];
  await act(async () => {
    result.current[kind]("Dossier photo", (folder) => taken.push(folder));
    await Promise.resolve();
  });
  return taken;
}

describe("useFolderChoice", () => {
  it.each(["chooseFolder", "chooseExportFolder"] as const)(
    "%s hands the chosen folder on, and nothing on cancel",
    async (kind) => {
      expect(await choose(kind, () => Promise.resolve("/mariage/photos"))).toEqual(["/mariage/photos"]);
      expect(await choose(kind, () => Promise.resolve(null))).toEqual([]);
      expect(screen.queryByText("Erreur")).toBeNull();
    },
  );

  it.each(["chooseFolder", "chooseExportFolder"] as const)(
    "%s tells a failed dialog in an error toast",
    async (kind) => {
      expect(await choose(kind, () => Promise.reject(new Error("boîte de dialogue indisponible")))).toEqual([]);
      expect(await screen.findByText("Erreur")).toBeTruthy();
      expect(screen.getByText("boîte de dialogue indisponible")).toBeTruthy();
    },
  );

  it("opens the export dialog at the studio's export folder, with the title", async () => {
    await choose("chooseExportFolder", () => Promise.resolve("/exports/album"));
    expect(openDialog).toHaveBeenCalledWith({ title: "Dossier photo", directory: true, defaultPath: "/exports" });
  });
});
