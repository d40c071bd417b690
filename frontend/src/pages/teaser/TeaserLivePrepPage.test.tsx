// @vitest-environment jsdom
import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { fakeCore, refuse, type FakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage, toastTexts } from "../../services/testPage";
import { TeaserLivePrepPage } from "./TeaserLivePrepPage";
import { TEASER_TREE_TEXT } from "./teaserForm";

vi.mock("../../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

let core: FakeCore;

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

async function fillTeaser() {
  type("Nom du couple *", "Léa & Hugo");
  type("Date *", "2026-06-14");
  vi.mocked(openDialog).mockResolvedValueOnce("/exports");
  await clickButton("Choisir le dossier parent…");
}

beforeEach(() => {
  localStorage.clear();
  core = fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    get_studio_settings: () => ({ defaultExportFolder: "/studio/exports" }),
    create_teaser_structure: () => ({ root: "/exports/TEASER_LEA_HUGO_2026" }),
  });
});

afterEach(cleanup);

describe("the teaser prep page", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("sends the form without a project and keeps it, on return too", async () => {
    await renderPage(<TeaserLivePrepPage />);
    await fillTeaser();
    fireEvent.click(screen.getByLabelText("Inclure un emplacement pour le logo studio"));
    fireEvent.change(screen.getByLabelText("Format"), { target: { value: "horizontal" } });
    await clickButton("Générer la structure teaser");
    expect(core.argsOf("create_teaser_structure")).toEqual([
      {
        projectId: null,
        input: {
          coupleName: "Léa & Hugo",
          eventDate: "2026-06-14",
          location: "",
          format: "horizontal",
          musicNotes: "",
          introText: "",
          sequencesNotes: "",
          hasLogo: false,
          parentDir: "/exports",
        },
      },
    ]);
    expect(vi.mocked(openDialog).mock.calls.at(-1)?.[0]).toEqual({
      title: "Dossier parent du montage teaser",
      directory: true,
      defaultPath: "/studio/exports",
    });
    expect(toastTexts()).toEqual(["Structure de teaser créée | /exports/TEASER_LEA_HUGO_2026"]);
    cleanup();
    await renderPage(<TeaserLivePrepPage />);
    expect(field("Nom du couple *").value).toBe("Léa & Hugo");
  });

  it.each([
    [
      "TEASER_DIR_EXISTS",
      "Un dossier de teaser existe déjà à cet emplacement — rien n'a été écrasé. Renommez le couple ou changez de dossier parent.",
    ],
    ["La date est obligatoire (AAAA-MM-JJ)", "La date est obligatoire (AAAA-MM-JJ)"],
  ])("shows the refusal %s", async (refusal, shown) => {
    core.answer({ create_teaser_structure: refuse(refusal) });
    await renderPage(<TeaserLivePrepPage />);
    type("Nom du couple *", "Chloé & Malo");
    type("Date *", "2026-07-01");
    vi.mocked(openDialog).mockResolvedValueOnce("/exports");
    await clickButton("Choisir le dossier parent…");
    await clickButton("Générer la structure teaser");
    expect(toastTexts()).toEqual([`Erreur | ${shown}`]);
    expect(field("Nom du couple *").value).toBe("Chloé & Malo");
  });

  it("keeps the button disabled for names of spaces only", async () => {
    await renderPage(<TeaserLivePrepPage />);
    type("Nom du couple *", "  ");
    type("Date *", "2026-07-01");
    expect((screen.getByRole("button", { name: "Générer la structure teaser" }) as HTMLButtonElement).disabled).toBe(
      true,
    );
  });

  it("draws its tree with the first description at one column", () => {
    expect(TEASER_TREE_TEXT).toBe(
      [
        "TEASER_NOM_COUPLE_ANNEE/",
        "├── 01_ASSETS/   MUSIQUE · LOGO · SEQUENCES · TEXTES",
        "├── 02_PREMIERE/",
        "├── 03_DAVINCI/",
        "├── 04_EXPORT/",
        "├── CHECKLIST_TEASER.md",
        "└── NOTES_MONTAGE.md",
      ].join("\n"),
    );
  });
});
