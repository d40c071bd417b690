// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ProgressBar } from "./ProgressBar";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

/** The attributes a screen reader reads a bar by. */
function readBar(bar: HTMLElement) {
  return ["aria-valuemin", "aria-valuemax", "aria-valuenow"].map((name) => bar.getAttribute(name));
}

afterEach(cleanup);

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
    const { AnalysisFolderLine } = await import("./AnalysisFolderLine");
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
