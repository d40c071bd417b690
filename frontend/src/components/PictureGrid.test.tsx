// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PaginatedItems } from "../services/ReportView";
import { PictureGrid } from "./PictureGrid";

const pictures = (count: number) =>
  Array.from({ length: count }, (_, index) => ({ path: `/rushs/IMG_${String(index + 1).padStart(4, "0")}.jpg` }));

function showGrid(count: number) {
  render(
    <PictureGrid pictures={pictures(count)} renderPicture={(picture) => <p data-testid="card">{picture.path}</p>} />,
  );
}

const bars = () => screen.queryAllByRole("navigation");
const rangeOf = (bar: HTMLElement) => within(bar).getByText(/^Fichiers · /).textContent;

let scrollIntoView: ReturnType<typeof vi.fn<(options?: ScrollIntoViewOptions) => void>>;

beforeEach(() => {
  scrollIntoView = vi.fn<(options?: ScrollIntoViewOptions) => void>();
  Element.prototype.scrollIntoView = scrollIntoView;
});

afterEach(cleanup);

describe("PictureGrid", () => {
  it("has its page bar above and below the cards", () => {
    showGrid(61);
    const [above, below] = bars() as [HTMLElement, HTMLElement];
    expect(bars()).toHaveLength(2);
    expect(above.getAttribute("aria-label")).toBe("Pagination Fichiers");
    expect(below.getAttribute("aria-label")).toBe("Pagination Fichiers, bas de liste");
    const cards = screen.getAllByTestId("card");
    expect(cards).toHaveLength(60);
    expect(above.compareDocumentPosition(cards[0] as HTMLElement) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(below.compareDocumentPosition(cards[59] as HTMLElement) & Node.DOCUMENT_POSITION_PRECEDING).toBeTruthy();
    expect(bars().map(rangeOf)).toEqual(["Fichiers · 1–60 / 61", "Fichiers · 1–60 / 61"]);
  });

  it("turned from below, shows the next page from its top", () => {
    showGrid(61);
    fireEvent.click(within(bars()[1] as HTMLElement).getByRole("button", { name: "Suivant" }));
    expect(screen.getAllByTestId("card").map((card) => card.textContent)).toEqual(["/rushs/IMG_0061.jpg"]);
    expect(bars().map(rangeOf)).toEqual(["Fichiers · 61–61 / 61", "Fichiers · 61–61 / 61"]);
    expect(scrollIntoView).toHaveBeenCalledTimes(1);
    expect(scrollIntoView.mock.calls[0]?.[0]).toMatchObject({ block: "start" });
    expect((scrollIntoView.mock.contexts[0] as HTMLElement).contains(bars()[0] as HTMLElement)).toBe(true);

    fireEvent.click(within(bars()[0] as HTMLElement).getByRole("button", { name: "Précédent" }));
    expect(bars().map(rangeOf)).toEqual(["Fichiers · 1–60 / 61", "Fichiers · 1–60 / 61"]);
    expect(scrollIntoView).toHaveBeenCalledTimes(1);
  });

  it("shows no bar for a single page", () => {
    showGrid(60);
    expect(bars()).toHaveLength(0);
  });
});

describe("PaginatedItems", () => {
  it("keeps its one bar above the items unless asked for a second", () => {
    render(<PaginatedItems items={pictures(61)} renderItem={(picture) => picture.path} />);
    expect(bars().map((bar) => bar.getAttribute("aria-label"))).toEqual(["Pagination Éléments"]);
  });
});
