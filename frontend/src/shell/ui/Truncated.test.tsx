// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SelectablePictureCard } from "../../components/SelectablePictureCard";
import { ProjectCard } from "../../components/ProjectCard";
import { StatTile } from "./StatTile";

vi.mock("../../platform", () => ({
  invoke: vi.fn(() => new Promise(() => undefined)),
  listen: vi.fn(),
  openDialog: vi.fn(),
}));

const COUPLE = "Anne-Charlotte de La Rochefoucauld & Jean-Baptiste Montmorency-Laval";
const FILE = "DCIM/100CANON/MARIAGE_ANNE-CHARLOTTE_JEAN-BAPTISTE_CEREMONIE_EGLISE_0001.CR3";
const nothing = () => undefined;

// Every text these components may cut with an ellipsis, and the whole text it must keep.
const CASES: Array<[string, ReactElement, string]> = [
  ["a project card's couple", <ProjectCard name={COUPLE} date="2025-06-14" place="Annecy" />, COUPLE],
  [
    "a picture's file name",
    <SelectablePictureCard
      picture={{
        path: `/rushs/${FILE}`,
        fileName: "MARIAGE_ANNE-CHARLOTTE_0001.CR3",
        mediaType: "photo_raw",
        sizeBytes: 0,
      }}
      selected={false}
      onToggle={nothing}
      aspect="aspect-video"
      badge={null}
    />,
    "MARIAGE_ANNE-CHARLOTTE_0001.CR3",
  ],
  [
    "a figure's label",
    <StatTile label="Contrôles de livraison à prévoir cette semaine" value={3} />,
    "Contrôles de livraison à prévoir cette semaine",
  ],
];

afterEach(cleanup);

describe("a text cut with an ellipsis", () => {
  it.each(CASES)("keeps its whole text in a tooltip: %s", (_, element, whole) => {
    Element.prototype.scrollIntoView = vi.fn();
    const { container } = render(element);
    const cut = Array.from(container.querySelectorAll<HTMLElement>(".truncate, .line-clamp-2"));
    expect(cut.map((node) => node.textContent)).toContain(whole);
    for (const node of cut) expect(node.getAttribute("title")).toBe(node.textContent);
  });
});
