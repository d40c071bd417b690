// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SelectablePictureCard } from "../../components/SelectablePictureCard";
import { BackupProgress } from "../../pages/backup/BackupProgress";
import { SourceSection } from "../../pages/backup/SourceSection";
import { ProjectCard } from "../../pages/dashboard/ProjectCard";
import { StatTile } from "./StatTile";

vi.mock("../../platform", () => ({ invoke: vi.fn(() => new Promise(() => undefined)), listen: vi.fn(), openDialog: vi.fn() }));

const COUPLE = "Anne-Charlotte de La Rochefoucauld & Jean-Baptiste Montmorency-Laval";
const FILE = "DCIM/100CANON/MARIAGE_ANNE-CHARLOTTE_JEAN-BAPTISTE_CEREMONIE_EGLISE_0001.CR3";
const nothing = () => undefined;

// Every text these components may cut with an ellipsis, and the whole text it must keep.
const CASES: Array<[string, ReactElement, string]> = [
  ["a project card's couple", <ProjectCard name={COUPLE} date="2025-06-14" place="Annecy" />, COUPLE],
  ["the file being copied", <BackupProgress progress={{ done: 1, total: 9, currentName: FILE }} />, `Sauvegarde… ${FILE}`],
  [
    "a removable volume's name",
    <SourceSection
      volumes={[{ path: "/media/EOS", label: "EOS_DIGITAL_CARTE_MARIAGE_ANNE_CHARLOTTE", sizeGb: 64, freeGb: 12 }]}
      loadingVolumes={false}
      source=""
      onRefresh={nothing}
      onSelect={nothing}
      onChooseFolder={nothing}
    />,
    "EOS_DIGITAL_CARTE_MARIAGE_ANNE_CHARLOTTE",
  ],
  [
    "a picture's file name",
    <SelectablePictureCard
      picture={{ path: `/rushs/${FILE}`, fileName: "MARIAGE_ANNE-CHARLOTTE_0001.CR3", mediaType: "photo_raw", sizeBytes: 0 }}
      selected={false}
      onToggle={nothing}
      aspect="aspect-video"
      badge={null}
    />,
    "MARIAGE_ANNE-CHARLOTTE_0001.CR3",
  ],
  ["a figure's label", <StatTile label="Contrôles de livraison à prévoir cette semaine" value={3} />, "Contrôles de livraison à prévoir cette semaine"],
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
