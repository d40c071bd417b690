// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { fakeCore, refuse, type FakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage, toastTexts } from "../../services/testPage";
import { ProjectGeneratorPage } from "./ProjectGeneratorPage";
import { PROJECT_TREE_TEXT } from "./projectForm";

vi.mock("../../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

const CREATED = {
  id: "p7",
  name: "MARIAGE_LEA_HUGO_2026",
  coupleName: "Léa & Hugo",
  eventDate: "2026-06-14",
  mainFolder: "/mariages/MARIAGE_LEA_HUGO_2026",
};

let core: FakeCore;
let projects: unknown[];

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const createButton = () => screen.getByRole("button", { name: "Générer le projet" }) as HTMLButtonElement;

beforeEach(() => {
  localStorage.clear();
  projects = [];
  core = fakeCore(vi.mocked(invoke), {
    list_projects: () => projects,
    get_studio_settings: () => ({ defaultProjectFolder: "/mariages" }),
    create_project_structure: () => {
      projects = [CREATED];
      return CREATED;
    },
  });
});

afterEach(cleanup);

describe("the project generator", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("sends the whole form, makes the new project active and opens its page", async () => {
    await renderPage(<ProjectGeneratorPage />);
    expect(screen.getByTitle("/mariages").textContent).toBe("/mariages");
    type("Nom du couple *", "Léa & Hugo");
    type("Date du mariage *", "2026-06-14");
    fireEvent.change(screen.getByLabelText("Type d'événement"), { target: { value: "Tournage" } });
    fireEvent.click(screen.getByLabelText("Drone"));
    await clickButton("Générer le projet");
    expect(core.argsOf("create_project_structure")).toEqual([
      {
        input: {
          coupleName: "Léa & Hugo",
          eventDate: "2026-06-14",
          location: "",
          eventType: "Tournage",
          packageName: "",
          photographer: "",
          videographer: "",
          assistants: "",
          hasDrone: true,
          hasLiveTeaser: false,
          hasAlbum: false,
          contractLink: "",
          notes: "",
          parentDir: "/mariages",
        },
      },
    ]);
    expect(localStorage.getItem("zvkd-active-project")).toBe("p7");
    expect(screen.getByTestId("elsewhere").textContent).toBe('/projects/p7 {"justCreated":true}');
    expect(toastTexts()).toEqual(["Projet créé | « Léa & Hugo » est maintenant le projet actif."]);
  });

  it.each([
    ["names of spaces only", "   ", "2026-06-14"],
    ["no date", "Léa & Hugo", ""],
  ])("keeps the button disabled with %s", async (_, couple, date) => {
    await renderPage(<ProjectGeneratorPage />);
    type("Nom du couple *", couple);
    type("Date du mariage *", date);
    expect(createButton().disabled).toBe(true);
  });

  it("waits for a parent folder when the studio has none, and keeps a folder chosen before the settings answer", async () => {
    core.answer({ get_studio_settings: () => ({ defaultProjectFolder: "" }) });
    await renderPage(<ProjectGeneratorPage />);
    type("Nom du couple *", "Léa & Hugo");
    type("Date du mariage *", "2026-06-14");
    expect(screen.getByText("aucun dossier choisi")).toBeTruthy();
    expect(createButton().disabled).toBe(true);
    vi.mocked(openDialog).mockResolvedValueOnce("/disque/mariages");
    await clickButton("Choisir le dossier parent…");
    expect(createButton().disabled).toBe(false);
    expect(vi.mocked(openDialog).mock.calls.at(-1)?.[0]).toEqual({
      title: "Dossier parent des projets (ex : D:\\MARIAGES)",
      directory: true,
    });
  });

  it.each([
    [
      "PROJECT_DIR_EXISTS",
      "Un dossier de projet existe déjà à cet emplacement — rien n'a été écrasé. Renommez le couple ou choisissez un autre dossier parent.",
    ],
    ["Création du dossier impossible : accès refusé", "Création du dossier impossible : accès refusé"],
  ])("shows the refusal %s and keeps the form", async (refusal, shown) => {
    core.answer({ create_project_structure: refuse(refusal) });
    await renderPage(<ProjectGeneratorPage />);
    type("Nom du couple *", "<i>Léa</i> & Hugo");
    type("Date du mariage *", "2026-06-14");
    await clickButton("Générer le projet");
    expect(toastTexts()).toEqual([`Erreur | ${shown}`]);
    expect(field("Nom du couple *").value).toBe("<i>Léa</i> & Hugo");
    expect(createButton().disabled).toBe(false);
    expect(localStorage.getItem("zvkd-active-project")).toBeNull();
  });

  it("tells when the settings cannot be read and stays usable", async () => {
    core.answer({ get_studio_settings: refuse("Base verrouillée") });
    await renderPage(<ProjectGeneratorPage />);
    expect(toastTexts()).toEqual(["Paramètres indisponibles | Base verrouillée"]);
    expect(screen.getByRole("button", { name: "Choisir le dossier parent…" })).toBeTruthy();
  });

  it("draws the tree with each description at one column", async () => {
    await act(async () => undefined);
    expect(PROJECT_TREE_TEXT.split("\n").slice(0, 4)).toEqual([
      "MARIAGE_NOM_COUPLE_ANNEE/",
      "├── 01_ADMIN/            fiche client · checklist · suivi livraison",
      "├── 02_RUSHS/            PHOTO · VIDEO · DRONE · AUDIO",
      "├── 03_AUDIO/",
    ]);
    expect(PROJECT_TREE_TEXT.split("\n").at(-1)).toBe("└── 09_RAPPORTS/");
  });
});
