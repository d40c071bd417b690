// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../../platform";
import { fakeCore, refuse, type FakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage, toastTexts } from "../../services/testPage";
import { FollowupPage } from "./FollowupPage";
import type { FollowupClient } from "./followupModel";

vi.mock("../../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

const OLDER: FollowupClient = {
  id: "f1",
  coupleName: "<b>Inès</b> & Tom",
  eventDate: "",
  phone: "",
  notes: "",
  createdAt: "2026-01-01T00:00:00Z",
  stepsJson: JSON.stringify({ premier_contact: { sent: true, sentAt: "2026-01-02T00:00:00.000Z", note: "rappel" } }),
};

let core: FakeCore;

const step = (label: string) => screen.getByRole("region", { name: label });

beforeEach(() => {
  localStorage.clear();
  core = fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    list_followup_clients: () => [OLDER],
    create_followup_client: (args) => ({ ...args, id: "f2", stepsJson: "", createdAt: "2026-02-01T00:00:00Z" }),
    update_followup_steps: () => null,
    open_message_link: () => null,
    delete_followup_client: () => null,
  });
});

afterEach(cleanup);

describe("the client follow-up page", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("creates a sheet, selects it and opens a filled message with the phone's digits", async () => {
    await renderPage(<FollowupPage />);
    expect(screen.getByText("Sélectionnez ou créez un client pour voir sa timeline de suivi.")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Nom du couple (obligatoire)"), { target: { value: "Léa & Hugo" } });
    fireEvent.change(screen.getByLabelText("Téléphone"), { target: { value: "+33 6 12 34 56 78" } });
    await clickButton("Ajouter");
    expect(core.argsOf("create_followup_client")).toEqual([
      { coupleName: "Léa & Hugo", eventDate: "", phone: "+33 6 12 34 56 78", notes: "" },
    ]);
    expect(
      within(screen.getByRole("list", { name: "Clients suivis" }))
        .getAllByRole("button")
        .map((b) => b.getAttribute("aria-pressed")),
    ).toEqual(["true", "false"]);
    expect((screen.getByLabelText("Nom du couple (obligatoire)") as HTMLInputElement).value).toBe("");
    await clickButtonIn(step("Premier contact"), "WhatsApp");
    const url = core.argsOf("open_message_link")[0]?.url as string;
    expect(url.startsWith("https://wa.me/33612345678?text=")).toBe(true);
    expect(decodeURIComponent(url.split("?text=")[1] ?? "")).toContain(
      "Bonjour Léa & Hugo, merci pour votre message ! Je serais ravi d'échanger sur votre mariage du votre date.",
    );
  });

  it("refuses to open a message for a sheet without phone", async () => {
    await renderPage(<FollowupPage />);
    await clickButton("<b>Inès</b> & Tom");
    await clickButtonIn(step("Livraison galerie"), "SMS");
    expect(core.argsOf("open_message_link")).toEqual([]);
    expect(toastTexts()).toEqual(["Erreur | Renseignez un téléphone pour ce client afin d'ouvrir la messagerie."]);
  });

  it("stores the steps at each change, and keeps them on screen when storing fails", async () => {
    await renderPage(<FollowupPage />);
    await clickButton("<b>Inès</b> & Tom");
    expect(document.querySelector("b")).toBeNull();
    expect(screen.getByText("1/8 envoyés")).toBeTruthy();
    await act(async () => {
      fireEvent.click(within(step("Premier contact")).getByLabelText("envoyé"));
    });
    expect(JSON.parse(core.argsOf("update_followup_steps")[0]?.stepsJson as string)).toEqual({
      premier_contact: { sent: false, note: "rappel" },
    });
    expect(screen.getByText("0/8 envoyés")).toBeTruthy();

    core.answer({ update_followup_steps: refuse("Base verrouillée") });
    await act(async () => {
      fireEvent.change(screen.getByLabelText("Note de personnalisation Livraison galerie"), {
        target: { value: "lien WeTransfer" },
      });
    });
    expect(toastTexts()).toEqual(["Erreur | Enregistrement du suivi impossible : Base verrouillée"]);
    expect((screen.getByLabelText("Note de personnalisation Livraison galerie") as HTMLInputElement).value).toBe(
      "lien WeTransfer",
    );
  });

  it("edits a template for every client and deletes a sheet after confirmation", async () => {
    await renderPage(<FollowupPage />);
    await clickButton("<b>Inès</b> & Tom");
    await clickButtonIn(step("Demande d'avis Google"), "Modèle");
    fireEvent.change(screen.getByLabelText("Modèle de message Demande d'avis Google"), {
      target: { value: "Un avis, {couple} ?" },
    });
    await clickButtonIn(step("Demande d'avis Google"), "Fermer");
    expect(within(step("Demande d'avis Google")).getByText("Un avis, <b>Inès</b> & Tom ?")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem("followup-templates") ?? "")).toEqual({
      avis_google: "Un avis, {couple} ?",
    });

    await clickButton("Supprimer");
    expect(screen.getByRole("dialog", { name: "Supprimer cette fiche client ?" })).toBeTruthy();
    await clickButtonIn(screen.getByRole("dialog"), "Supprimer");
    expect(core.argsOf("delete_followup_client")).toEqual([{ id: "f1" }]);
    expect(screen.getByText("Sélectionnez ou créez un client pour voir sa timeline de suivi.")).toBeTruthy();
  });
});

async function clickButtonIn(region: HTMLElement, name: string) {
  await act(async () => {
    fireEvent.click(within(region).getByRole("button", { name }));
  });
}
