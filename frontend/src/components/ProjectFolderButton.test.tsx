// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../services/bridge";
// Loaded once with the file, so that the first test does not pay for reading them: each test
// still takes fresh copies after vi.resetModules().
import "../services/activeProject";
import "./ProjectFolderButton";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

/** The button of `role` beside a folder field, with `mainFolder` as the active project's folder. */
async function showButton(mainFolder: string | null) {
  vi.resetModules();
  localStorage.clear();
  localStorage.setItem("zvkd-active-project", "p1");
  const project = {
    id: "p1",
    name: "p1",
    coupleName: "Alice & Bruno",
    eventDate: "",
    location: "",
    eventType: "",
    packageName: "",
    mainFolder,
  };
  const { invoke } = await import("../platform");
  vi.mocked(invoke).mockResolvedValue([project as unknown as Project]);
  const { ProjectProvider } = await import("../services/activeProject");
  const { ProjectFolderButton } = await import("./ProjectFolderButton");
  const picked = vi.fn();
  await act(async () => {
    render(
      <ProjectProvider>
        <ProjectFolderButton role="rushPhoto" label="Rushs du projet" onPick={picked} />
      </ProjectProvider>,
    );
  });
  return picked;
}

afterEach(cleanup);

describe("ProjectFolderButton", () => {
  it("gives the folder of its role in the active project's tree", async () => {
    const picked = await showButton("D:\\Mariages\\MARIAGE_ALICE_2025\\");
    const button = screen.getByRole("button", { name: "Rushs du projet" });
    expect(button.getAttribute("title")).toBe("Alice & Bruno — Rushs du projet");
    fireEvent.click(button);
    expect(picked).toHaveBeenCalledWith("D:\\Mariages\\MARIAGE_ALICE_2025\\02_RUSHS\\PHOTO");
  });

  it.each([[""], [null]])("draws nothing for a project without folder (%j)", async (mainFolder) => {
    await showButton(mainFolder);
    expect(screen.queryByRole("button")).toBeNull();
  });
});
