// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../../platform";
import { fakeCore, refuse, type FakeCore } from "../../services/testCore";
import { clickButton, PAGE_TEST_TIMEOUT_MS, renderPage, toastTexts } from "../../services/testPage";
import { CardHealthPage } from "./CardHealthPage";
import type { MemoryCard } from "./cardsModel";

vi.mock("../../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

function card(fields: Partial<MemoryCard>): MemoryCard {
  return {
    id: "c1",
    label: "SanDisk #1",
    brand: "",
    model: "",
    capacityGb: 0,
    internalNumber: "",
    purchaseDate: "",
    backupCount: 0,
    errorCount: 0,
    status: "ok",
    notes: "",
    ...fields,
  };
}

let core: FakeCore;
let cards: MemoryCard[];

const rowOf = (label: string) =>
  screen.getByRole("cell", { name: new RegExp(`^${label}`) }).closest("tr") as HTMLElement;

beforeEach(() => {
  cards = [
    card({
      id: "c1",
      label: "<b>Carte A</b>",
      brand: "SanDisk",
      model: "Extreme Pro",
      capacityGb: 128,
      backupCount: 2,
    }),
  ];
  core = fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    list_memory_cards: () => cards,
    create_memory_card: (args) => {
      cards = [...cards, card({ ...(args as Partial<MemoryCard>), id: "c2" })];
      return cards.at(-1);
    },
    record_card_error: () => {
      cards = cards.map((one) => ({ ...one, errorCount: one.errorCount + 1, status: "surveiller" }));
      return "surveiller";
    },
    update_memory_card: () => null,
    delete_memory_card: () => null,
  });
});

afterEach(cleanup);

describe("the card health page", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it("shows each card's lines, its label as text", async () => {
    cards.push(card({ id: "c9", label: "Carte nue" }));
    await renderPage(<CardHealthPage />);
    expect(document.querySelector("b")).toBeNull();
    expect(
      within(rowOf("<b>Carte A</b>"))
        .getAllByRole("cell")
        .map((cell) => cell.textContent)
        .slice(0, 5),
    ).toEqual(["<b>Carte A</b>SanDisk · Extreme Pro", "128 Go", "2", "0", "OK"]);
    expect(
      within(rowOf("Carte nue"))
        .getAllByRole("cell")
        .map((cell) => cell.textContent)
        .slice(0, 2),
    ).toEqual(["Carte nue—", "—"]);
  });

  it("adds a card with the form as it is, then empties the form and reloads", async () => {
    await renderPage(<CardHealthPage />);
    const add = screen.getByRole("button", { name: "Ajouter au parc" }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText("Libellé *"), { target: { value: "   " } });
    expect(add.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Libellé *"), { target: { value: "Lexar #2" } });
    fireEvent.change(screen.getByLabelText("Capacité (Go)"), { target: { value: "64" } });
    await clickButton("Ajouter au parc");
    expect(core.argsOf("create_memory_card")).toEqual([
      { label: "Lexar #2", brand: "", model: "", capacityGb: 64, internalNumber: "", purchaseDate: "", notes: "" },
    ]);
    expect((screen.getByLabelText("Libellé *") as HTMLInputElement).value).toBe("");
    expect((screen.getByLabelText("Capacité (Go)") as HTMLInputElement).value).toBe("");
    expect(rowOf("Lexar #2")).toBeTruthy();
  });

  it("shows the status the core escalated after an error", async () => {
    await renderPage(<CardHealthPage />);
    await clickButton("Signaler une erreur pour <b>Carte A</b>");
    const cells = within(rowOf("<b>Carte A</b>")).getAllByRole("cell");
    expect(cells[3]?.textContent).toBe("1");
    expect(cells[3]?.className).toContain("text-warn");
    expect(cells[4]?.textContent).toBe("À surveiller");
  });

  it("keeps the list and the form on a refused change", async () => {
    core.answer({ create_memory_card: refuse("Le libellé de la carte est obligatoire") });
    await renderPage(<CardHealthPage />);
    fireEvent.change(screen.getByLabelText("Libellé *"), { target: { value: "Lexar #2" } });
    await clickButton("Ajouter au parc");
    expect(toastTexts()).toEqual(["Erreur | Le libellé de la carte est obligatoire"]);
    expect((screen.getByLabelText("Libellé *") as HTMLInputElement).value).toBe("Lexar #2");
    expect(core.argsOf("list_memory_cards")).toHaveLength(1);
  });

  it("edits a copy of the card and sends every field back; Escape closes without saving", async () => {
    await renderPage(<CardHealthPage />);
    await clickButton("Modifier <b>Carte A</b>");
    const dialog = screen.getByRole("dialog", { name: "Modifier <b>Carte A</b>" });
    expect(document.activeElement).toBe(within(dialog).getByLabelText("Libellé"));
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    await clickButton("Modifier <b>Carte A</b>");
    fireEvent.change(screen.getByLabelText("Statut"), { target: { value: "retiree" } });
    fireEvent.change(screen.getByLabelText("Notes"), { target: { value: "Connecteur fatigué" } });
    await clickButton("Enregistrer");
    expect(core.argsOf("update_memory_card")).toEqual([
      {
        id: "c1",
        label: "<b>Carte A</b>",
        brand: "SanDisk",
        model: "Extreme Pro",
        capacityGb: 128,
        internalNumber: "",
        purchaseDate: "",
        status: "retiree",
        notes: "Connecteur fatigué",
      },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("keeps the edit dialog open when the core refuses", async () => {
    core.answer({ update_memory_card: refuse("Statut invalide") });
    await renderPage(<CardHealthPage />);
    await clickButton("Modifier <b>Carte A</b>");
    await clickButton("Enregistrer");
    expect(toastTexts()).toEqual(["Erreur | Statut invalide"]);
    expect(screen.getByRole("dialog", { name: "Modifier <b>Carte A</b>" })).toBeTruthy();
  });

  it("deletes after confirmation, and offers a retry when the list fails", async () => {
    await renderPage(<CardHealthPage />);
    await clickButton("Supprimer <b>Carte A</b>");
    expect(screen.getByText("La carte « <b>Carte A</b> » sera supprimée du parc. Action journalisée.")).toBeTruthy();
    cards = [];
    await clickButton("Supprimer");
    expect(core.argsOf("delete_memory_card")).toEqual([{ id: "c1" }]);
    expect(screen.getByText("Aucune carte enregistrée. Ajoutez votre première carte ci-dessus.")).toBeTruthy();

    cleanup();
    core.answer({ list_memory_cards: refuse("Base indisponible") });
    await renderPage(<CardHealthPage />);
    expect(screen.getByRole("alert").textContent).toContain("Base indisponible");
    core.answer({ list_memory_cards: () => [] });
    await clickButton("Réessayer");
    await act(async () => undefined);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
