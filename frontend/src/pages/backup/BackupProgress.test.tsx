// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BackupProgress } from "./BackupProgress";
import { SourceSection } from "./SourceSection";

vi.mock("../../platform", () => ({
  invoke: vi.fn(() => new Promise(() => undefined)),
  listen: vi.fn(),
  openDialog: vi.fn(),
}));

const FILE = "DCIM/100CANON/MARIAGE_ANNE-CHARLOTTE_JEAN-BAPTISTE_CEREMONIE_EGLISE_0001.CR3";
const nothing = () => undefined;

/** The attributes a screen reader reads a bar by. */
function readBar(bar: HTMLElement) {
  return ["aria-valuemin", "aria-valuemax", "aria-valuenow"].map((name) => bar.getAttribute(name));
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the backup's progress panel", () => {
  const progress = { done: 5, total: 20, currentName: "DCIM/100CANON/IMG_0005.CR3" };

  function watchScrolling(reducedMotion: boolean) {
    const scrollIntoView = vi.fn();
    vi.stubGlobal("matchMedia", (query: string) => ({
      matches: reducedMotion && query === "(prefers-reduced-motion: reduce)",
    }));
    Element.prototype.scrollIntoView = scrollIntoView;
    return scrollIntoView;
  }

  it("shows the copy's count in a labelled bar", () => {
    watchScrolling(false);
    render(<BackupProgress progress={progress} />);
    const panel = screen.getByRole("status", { name: "Progression de la sauvegarde" });
    expect(readBar(screen.getByRole("progressbar", { name: "Progression de la copie" }))).toEqual(["0", "100", "25"]);
    expect(panel.textContent).toContain("Sauvegarde… DCIM/100CANON/IMG_0005.CR3");
  });

  it.each([
    [false, "auto"],
    [true, "auto"],
  ])("comes into view at once when it appears (reduced motion %s: %s)", (reducedMotion, behavior) => {
    const scrollIntoView = watchScrolling(reducedMotion);
    const { rerender } = render(<BackupProgress progress={progress} />);
    rerender(<BackupProgress progress={{ ...progress, done: 6 }} />);
    expect(scrollIntoView).toHaveBeenCalledTimes(1);
    expect(scrollIntoView).toHaveBeenCalledWith({ behavior, block: "nearest" });
    expect(scrollIntoView.mock.contexts[0]).toBe(screen.getByRole("status", { name: "Progression de la sauvegarde" }));
  });
});

// Every text these sections may cut with an ellipsis, and the whole text it must keep.
const CUT_TEXTS: Array<[string, ReactElement, string]> = [
  [
    "the file being copied",
    <BackupProgress progress={{ done: 1, total: 9, currentName: FILE }} />,
    `Sauvegarde… ${FILE}`,
  ],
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
];

describe("a backup text cut with an ellipsis", () => {
  it.each(CUT_TEXTS)("keeps its whole text in a tooltip: %s", (_, element, whole) => {
    Element.prototype.scrollIntoView = vi.fn();
    const { container } = render(element);
    const cut = Array.from(container.querySelectorAll<HTMLElement>(".truncate, .line-clamp-2"));
    expect(cut.map((node) => node.textContent)).toContain(whole);
    for (const node of cut) expect(node.getAttribute("title")).toBe(node.textContent);
  });
});
