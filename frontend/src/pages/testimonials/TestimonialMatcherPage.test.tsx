// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke, openDialog } from "../../platform";
import { notifyScopeChange } from "../../services/store";
import { fakeCore, refuse, type FakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage, toastTexts } from "../../services/testPage";
import { TestimonialMatcherPage } from "./TestimonialMatcherPage";
import { exportFailures, thumbnailGroups, type Testimonial } from "./testimonialsModel";

vi.mock("../../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

const picture = (name: string, folder = "/photos") => ({
  path: `${folder}/${name}`,
  fileName: name,
  mediaType: "photo",
  sizeBytes: 10,
});
const TEXTUAL: Testimonial = {
  id: "t1",
  author: "",
  text: "<script>x</script> Merci !",
  tags: [],
  photos: [],
  createdAt: "2026-01-01",
};

let core: FakeCore;
let stored: Testimonial[];
let scopes = 0;

/** Answers every managed launch at once with the result of `results[command]`. */
function managedResults(results: Record<string, (args: Record<string, unknown>) => unknown>) {
  core.answer({
    start_managed_operation: ({ requestId, command, args }) => {
      const summary = results[command as string]?.(args as Record<string, unknown>);
      return {
        id: requestId,
        command,
        status: "done",
        summaryJson: JSON.stringify(summary),
        errorMessage: null,
        persistenceError: false,
      };
    },
  });
}

beforeEach(() => {
  // A scope of its own for each test: the page state store keeps the others' forms apart.
  localStorage.clear();
  localStorage.setItem("zvkd-active-project", `scope-${++scopes}`);
  notifyScopeChange();
  vi.mocked(openDialog).mockReset();
  stored = [TEXTUAL];
  core = fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    list_testimonials: () => stored,
    create_testimonial: () => null,
    delete_testimonial: () => null,
    get_studio_settings: () => ({ defaultExportFolder: "" }),
    get_media_thumbnail: () => "data:image/jpeg;base64,AA==",
  });
  managedResults({
    list_folder_images: () => [picture("a.jpg"), picture("b.jpg")],
    export_testimonial: (args) => ({
      photosCopied: 0,
      failed: 0,
      destDir: args.dest,
      markdownPath: `${args.dest as string}/temoignage.md`,
    }),
  });
});

afterEach(cleanup);

describe("the testimonials page", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("shows a stored review as text, and sends a new one with its themes and photos in the order chosen", async () => {
    await renderPage(<TestimonialMatcherPage />);
    expect(screen.getByText("« <script>x</script> Merci ! »")).toBeTruthy();
    expect(document.querySelector("main script, article script")).toBeNull();
    vi.mocked(openDialog).mockResolvedValueOnce("/photos");
    await clickButton("Choisir un dossier photos…");
    await act(async () => undefined);
    await clickButton("Associer b.jpg");
    await clickButton("Associer a.jpg");
    await clickButton("Qualité photo");
    await clickButton("Émotion");
    expect(screen.getByText("2 photo(s) sélectionnée(s)")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Texte de l'avis *"), { target: { value: "Sublime" } });
    await clickButton("Enregistrer le témoignage");
    expect(core.argsOf("create_testimonial")).toEqual([
      { author: "", text: "Sublime", tags: ["Qualité photo", "Émotion"], photos: ["/photos/b.jpg", "/photos/a.jpg"] },
    ]);
    expect(toastTexts()).toEqual(["Témoignage enregistré."]);
    expect((screen.getByLabelText("Texte de l'avis *") as HTMLTextAreaElement).value).toBe("");
    expect(screen.getByRole("button", { name: "Associer a.jpg" })).toBeTruthy();
  });

  it("keeps the form when the core refuses it", async () => {
    core.answer({ create_testimonial: refuse("Le texte de l'avis est obligatoire") });
    await renderPage(<TestimonialMatcherPage />);
    fireEvent.change(screen.getByLabelText("Auteur (couple)"), { target: { value: "Léa & Hugo" } });
    fireEvent.change(screen.getByLabelText("Texte de l'avis *"), { target: { value: "Merci" } });
    await clickButton("Enregistrer le témoignage");
    expect(toastTexts()).toEqual(["Erreur | Le texte de l'avis est obligatoire"]);
    expect((screen.getByLabelText("Auteur (couple)") as HTMLInputElement).value).toBe("Léa & Hugo");
  });

  it("exports a review without photos to the chosen folder alone", async () => {
    await renderPage(<TestimonialMatcherPage />);
    vi.mocked(openDialog).mockResolvedValueOnce("/export");
    await clickButton("Exporter…");
    await act(async () => undefined);
    const start = core.argsOf("start_managed_operation").find((args) => args.command === "export_testimonial");
    expect(start?.args).toMatchObject({ id: "t1", sourceFolder: "/export", dest: "/export" });
    expect(toastTexts()).toEqual(["Témoignage exporté (0 photo(s)) → /export/temoignage.md"]);
  });

  it("asks for the photo folder before exporting a review with photos", async () => {
    stored = [{ ...TEXTUAL, photos: ["/photos/a.jpg"] }];
    await renderPage(<TestimonialMatcherPage />);
    await clickButton("Exporter…");
    expect(toastTexts()).toEqual(["Erreur | Choisissez d'abord le dossier source des photos pour l'export."]);
    expect(vi.mocked(openDialog)).not.toHaveBeenCalled();
  });
});

describe("an export's failures", () => {
  it.each([
    ["all copied and the sheet written", { photosCopied: 2, failed: 0 }, 0],
    ["a photo not copied", { photosCopied: 1, failed: 1 }, 1],
    ["all copied but the sheet not written", { photosCopied: 2, failed: 1, manifestError: "disque plein" }, 1],
    ["a count missing from the reply", { photosCopied: 0 }, 2],
  ])("%s", (_, summary, failures) => {
    expect(exportFailures({ destDir: "/d", ...summary }, 2)).toBe(failures);
  });

  it("offers the first 48 pictures of a folder, by groups of 8", () => {
    const groups = thumbnailGroups(Array.from({ length: 100 }, (_, index) => index));
    expect(groups.map((group) => group.length)).toEqual([8, 8, 8, 8, 8, 8]);
    expect(groups.at(-1)?.at(-1)).toBe(47);
  });
});
