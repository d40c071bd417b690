// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { fakeCore, refuse, type FakeCore } from "../../services/testCore";
import { PAGE_TEST_TIMEOUT_MS, toastTexts } from "../../services/testPage";
import { ToastProvider } from "../../services/toasts";
import { SettingsPage } from "./SettingsPage";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(),
  openDialog: vi.fn(),
  destroyWindow: vi.fn(),
  onCloseRequested: vi.fn(),
  insideDesktopHost: false,
}));

const STORED = {
  studioName: "Atelier <b>Lumière</b>",
  contactEmail: "contact@atelier.fr",
  defaultProjectFolder: "/mariages",
  defaultExportFolder: "/exports",
  exportPrefix: "ATL",
  thumbnailCacheMb: 512,
};

let core: FakeCore;

async function openPage() {
  await act(async () => {
    render(
      <ToastProvider>
        <SettingsPage />
      </ToastProvider>,
    );
  });
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

async function click(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
}

beforeEach(() => {
  core = fakeCore(vi.mocked(invoke), {
    get_studio_settings: () => STORED,
    save_studio_settings: (args) => args.settings,
  });
});

afterEach(cleanup);

describe("the studio settings page", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("shows the stored settings as text and saves the edited ones whole", async () => {
    await openPage();
    expect(field("Nom du studio").value).toBe("Atelier <b>Lumière</b>");
    expect(document.querySelector("b")).toBeNull();
    fireEvent.change(field("Nom du studio"), { target: { value: "Atelier Lune" } });
    fireEvent.change(field("Limite du cache de miniatures (Mo)"), { target: { value: "1024" } });
    await click("Enregistrer les paramètres");
    expect(core.argsOf("save_studio_settings")).toEqual([
      { settings: { ...STORED, studioName: "Atelier Lune", thumbnailCacheMb: 1024 } },
    ]);
    expect(screen.getByRole("status").textContent).toBe("Paramètres enregistrés.");
  });

  it("sends 0 for an emptied cache field and shows the core's refusal, keeping what was typed", async () => {
    core.answer({ save_studio_settings: refuse("Cache compris entre 64 et 8192 Mo") });
    await openPage();
    fireEvent.change(field("E-mail de contact"), { target: { value: "pas-un-email" } });
    fireEvent.change(field("Limite du cache de miniatures (Mo)"), { target: { value: "" } });
    await click("Enregistrer les paramètres");
    const sent = core.argsOf("save_studio_settings")[0]?.settings as typeof STORED;
    expect(sent.thumbnailCacheMb).toBe(0);
    expect(screen.getByRole("alert").textContent).toBe("Cache compris entre 64 et 8192 Mo");
    expect(toastTexts()).toEqual([]);
    expect(field("E-mail de contact").value).toBe("pas-un-email");
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("fills a folder from the picker, and a cancelled picker changes nothing", async () => {
    await openPage();
    const [projectsButton, exportsButton] = screen.getAllByRole("button", { name: "Choisir le dossier…" });
    vi.mocked(openDialog).mockResolvedValueOnce(null);
    await act(async () => {
      fireEvent.click(projectsButton as HTMLElement);
    });
    expect(field("Dossier parent des projets").value).toBe("/mariages");
    vi.mocked(openDialog).mockResolvedValueOnce("/disque/exports");
    await act(async () => {
      fireEvent.click(exportsButton as HTMLElement);
    });
    expect(field("Dossier d’export").value).toBe("/disque/exports");
    expect(vi.mocked(openDialog).mock.calls.map(([options]) => options?.title)).toEqual([
      "Dossier par défaut",
      "Dossier par défaut",
    ]);
  });

  it("leaves the identity card empty when the settings cannot be read", async () => {
    core.answer({ get_studio_settings: refuse("Base indisponible") });
    await openPage();
    expect(screen.getByRole("alert").textContent).toBe("Base indisponible");
    expect(toastTexts()).toEqual([]);
    expect(screen.getByRole("heading", { name: "Identité et préférences" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Enregistrer les paramètres" })).toBeNull();
  });
});
