// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { isStudioRestoring } from "../../services/closeGuard";
import { fakeCore, refuse, type FakeCore } from "../../services/testCore";
import { PAGE_TEST_TIMEOUT_MS, toastTexts } from "../../services/testPage";
import { ToastProvider } from "../../services/toasts";
import { SettingsPage } from "./SettingsPage";
import { ACTIVE_PROJECT_KEY, RESTORED_NOTICE_KEY } from "./StudioBackupSection";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(),
  openDialog: vi.fn(),
  destroyWindow: vi.fn(),
  onCloseRequested: vi.fn(),
  insideDesktopHost: false,
}));

const PREVIEW = {
  directory: "/sauvegardes/studio-backup-1",
  createdAt: "2026-12-13T23:00:00+01:00",
  schemaVersion: 4,
  projects: 3,
  drafts: 2,
  journals: 1,
  sha256: "ab".repeat(32),
};

let core: FakeCore;
const reload = vi.fn();

async function openPage() {
  await act(async () => {
    render(
      <ToastProvider>
        <SettingsPage />
      </ToastProvider>,
    );
  });
}

async function click(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
}

async function examine(folder: string | null) {
  vi.mocked(openDialog).mockResolvedValueOnce(folder);
  await click("Examiner une sauvegarde…");
}

beforeEach(() => {
  core = fakeCore(vi.mocked(invoke), {
    get_studio_settings: () => ({
      studioName: "Atelier",
      contactEmail: "",
      defaultProjectFolder: "",
      defaultExportFolder: "",
      exportPrefix: "studio",
      thumbnailCacheMb: 512,
    }),
    export_studio_backup: () => PREVIEW,
    preview_studio_restore: () => PREVIEW,
    restore_studio_backup: () => "/donnees/before-restore-1",
  });
  vi.stubGlobal("location", { ...window.location, reload });
  reload.mockReset();
  sessionStorage.clear();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the studio backup section", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("makes a backup in the chosen folder and names the verified folder", async () => {
    await openPage();
    vi.mocked(openDialog).mockResolvedValueOnce("/sauvegardes");
    await click("Créer une sauvegarde…");
    expect(core.argsOf("export_studio_backup")).toEqual([{ parentDirectory: "/sauvegardes" }]);
    expect(screen.getByRole("status").textContent).toBe("Sauvegarde vérifiée : /sauvegardes/studio-backup-1");
  });

  it("does nothing when a folder picker is cancelled", async () => {
    await openPage();
    vi.mocked(openDialog).mockResolvedValueOnce(null);
    await click("Créer une sauvegarde…");
    await examine(null);
    expect(core.calls.map((call) => call.command)).toEqual(["get_studio_settings"]);
  });

  it("shows the preview, then restores it after confirmation and reloads with the notice kept", async () => {
    localStorage.setItem(ACTIVE_PROJECT_KEY, "p1");
    await openPage();
    await examine("/sauvegardes/studio-backup-1");
    expect(screen.getByText("Sauvegarde du 2026-12-13T23:00:00+01:00")).toBeTruthy();
    expect(screen.getByText("3 projet(s), 2 brouillon(s), 1 journal(aux). Schéma 4.")).toBeTruthy();
    await click("Restaurer cette sauvegarde…");
    expect(screen.getByText("Remplacer les données studio ?")).toBeTruthy();
    await click("Restaurer les données");
    expect(core.argsOf("restore_studio_backup")).toEqual([
      { directory: PREVIEW.directory, expectedSha256: PREVIEW.sha256 },
    ]);
    expect(sessionStorage.getItem(RESTORED_NOTICE_KEY)).toBe(
      "Restauration vérifiée. État précédent conservé dans /donnees/before-restore-1.",
    );
    expect(localStorage.getItem(ACTIVE_PROJECT_KEY)).toBeNull();
    expect(reload).toHaveBeenCalledOnce();
    expect(isStudioRestoring()).toBe(true);
  });

  it("shows a refused restore, lowers the restoring flag and keeps the preview", async () => {
    core.answer({ restore_studio_backup: refuse("La sauvegarde a changé depuis la prévisualisation") });
    await openPage();
    await examine("/sauvegardes/studio-backup-1");
    await click("Restaurer cette sauvegarde…");
    await click("Restaurer les données");
    expect(screen.getByRole("alert").textContent).toBe("La sauvegarde a changé depuis la prévisualisation");
    expect(toastTexts()).toEqual([]);
    expect(isStudioRestoring()).toBe(false);
    expect(reload).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Restaurer cette sauvegarde…" })).toBeTruthy();
  });

  it("shows the notice of a restore once, after the reload", async () => {
    sessionStorage.setItem(RESTORED_NOTICE_KEY, "Restauration vérifiée. État précédent conservé dans /x.");
    await openPage();
    expect(screen.getByRole("status").textContent).toBe("Restauration vérifiée. État précédent conservé dans /x.");
    cleanup();
    await openPage();
    expect(screen.queryByRole("status")).toBeNull();
  });
});
