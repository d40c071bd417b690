// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BackupProgress } from "../pages/backup/BackupProgress";
import { ProgressBar } from "./ProgressBar";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

/** The attributes a screen reader reads a bar by. */
function readBar(bar: HTMLElement) {
  return ["aria-valuemin", "aria-valuemax", "aria-valuenow"].map((name) => bar.getAttribute(name));
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("ProgressBar", () => {
  it.each([
    [0, 0, "0"],
    [3, 4, "75"],
    [1, 3, "33"],
    [9, 4, "100"],
  ])("%i done of %i reads %s of 100", (done, total, now) => {
    render(<ProgressBar label="Progression" done={done} total={total} />);
    expect(readBar(screen.getByRole("progressbar", { name: "Progression" }))).toEqual(["0", "100", now]);
  });
});

describe("the progress of a picture analysis", () => {
  it("is a labelled bar with its range and value", async () => {
    const { invoke } = await import("../platform");
    vi.mocked(invoke).mockResolvedValue([]);
    const { ProjectProvider } = await import("../services/activeProject");
    const { AnalysisFolderLine } = await import("../pages/portfolio/AnalysisFolderLine");
    await act(async () => {
      render(
        <ProjectProvider>
          <AnalysisFolderLine
            folder="/photos"
            busy
            progress={{ done: 2, total: 8, currentName: "IMG_0002.jpg" }}
            analyseLabel="Analyser les photos"
            onChooseFolder={() => undefined}
            onProjectFolder={() => undefined}
            onAnalyse={() => undefined}
          />
        </ProjectProvider>,
      );
    });
    expect(readBar(screen.getByRole("progressbar", { name: "Progression de l'analyse" }))).toEqual(["0", "100", "25"]);
  });
});

describe("the backup's progress panel", () => {
  const progress = { done: 5, total: 20, currentName: "DCIM/100CANON/IMG_0005.CR3" };

  function watchScrolling(reducedMotion: boolean) {
    const scrollIntoView = vi.fn();
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: reducedMotion && query === "(prefers-reduced-motion: reduce)" }));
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
