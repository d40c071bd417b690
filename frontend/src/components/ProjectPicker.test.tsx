// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Project } from "../services/bridge";
// Loaded once with the file, so that the first test does not pay for reading them: each test
// still takes fresh copies after vi.resetModules().
import "../services/activeProject";
import "./ProjectPicker";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

const TITLE = "Projet actif — contexte de travail des modules";

function project(id: string, coupleName: string, fields: Partial<Project> = {}): Project {
  return {
    id,
    name: id,
    coupleName,
    eventDate: "",
    location: "",
    eventType: "",
    packageName: "",
    mainFolder: "",
    createdAt: "2025-01-06T09:00:00+00:00",
    status: "active",
    ...fields,
  };
}

const PROJECTS = [
  project("p1", "Alice & Bruno", { eventDate: "2025-06-14", location: "Annecy", packageName: "Prestige" }),
  project("p2", "Chloé & David", { packageName: "Essentiel", eventType: "Mariage" }),
];

/** The header's picker over a core that lists `projects`, with `stored` as the remembered choice. */
async function showPicker(projects: Project[] | Error, stored: string | null = null) {
  vi.resetModules();
  localStorage.clear();
  if (stored !== null) localStorage.setItem("zvkd-active-project", stored);
  const { invoke } = await import("../platform");
  vi.mocked(invoke).mockImplementation(async (command: string) => {
    if (command === "list_projects") {
      if (projects instanceof Error) throw projects;
      return projects;
    }
    throw new Error(`unexpected ${command}`);
  });
  const { ProjectProvider } = await import("../services/activeProject");
  const { ProjectPicker } = await import("./ProjectPicker");
  await act(async () => {
    render(
      <ProjectProvider>
        <ProjectPicker />
        <p>Ailleurs</p>
      </ProjectProvider>,
    );
  });
  return screen.getByTitle(TITLE);
}

function openList(button: HTMLElement) {
  fireEvent.click(button);
  return screen.getByRole("listbox", { name: "Projet actif" });
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(cleanup);

describe("ProjectPicker", () => {
  it("lists the free folders first, then each project with its date and place", async () => {
    const button = await showPicker(PROJECTS);
    expect(button.textContent).toBe("Aucun projet");
    expect(button.getAttribute("aria-expanded")).toBe("false");

    const list = openList(button);
    expect(button.getAttribute("aria-expanded")).toBe("true");
    const options = within(list).getAllByRole("option");
    expect(options.map((option) => option.getAttribute("aria-selected"))).toEqual(["true", "false", "false"]);
    const [free, first, second] = options as [HTMLElement, HTMLElement, HTMLElement];
    expect(free.textContent).toBe("Aucun projet (dossiers libres)");
    within(first).getByText("Alice & Bruno");
    within(first).getByText("2025-06-14 · Annecy");
    within(second).getByText("Chloé & David");
    within(second).getByText("date ? · Essentiel");
    expect(screen.queryByText("Aucun projet créé pour l'instant.")).toBeNull();
    // The keyboard starts on the chosen option and moves with the arrows.
    expect(document.activeElement).toBe(options[0]);
    fireEvent.keyDown(document.activeElement as Element, { key: "ArrowDown" });
    expect(document.activeElement).toBe(options[1]);
  });

  it("makes a chosen project active, remembers it and marks it; the free folders clear it", async () => {
    const button = await showPicker(PROJECTS);
    fireEvent.click(within(openList(button)).getByRole("option", { name: /Chloé & David/ }));

    expect(screen.queryByRole("listbox")).toBeNull();
    expect(button.textContent).toBe("Chloé & David");
    expect(localStorage.getItem("zvkd-active-project")).toBe("p2");
    const marked = within(openList(button)).getByRole("option", { selected: true });
    expect(marked.textContent).toContain("Chloé & David");

    fireEvent.keyDown(screen.getByRole("option", { name: "Aucun projet (dossiers libres)" }), { key: "Enter" });
    expect(button.textContent).toBe("Aucun projet");
    expect(localStorage.getItem("zvkd-active-project")).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it("says so when no project exists yet", async () => {
    const button = await showPicker([]);
    const list = openList(button);
    expect(
      within(list)
        .getAllByRole("option")
        .map((option) => option.textContent),
    ).toEqual(["Aucun projet (dossiers libres)"]);
    expect(screen.getByText("Aucun projet créé pour l'instant.")).toBeTruthy();
  });

  it("shows the remembered project once the list has it", async () => {
    const button = await showPicker(PROJECTS, "p1");
    expect(button.textContent).toBe("Alice & Bruno");
  });

  it("keeps a long couple name readable in a tooltip where it is cut", async () => {
    const couple = "Anne-Charlotte de La Rochefoucauld & Jean-Baptiste Montmorency-Laval";
    const button = await showPicker([project("p3", couple, { location: "Château de Menthon-Saint-Bernard" })], "p3");
    within(button).getByTitle(couple);
    const option = within(openList(button)).getByRole("option", { name: new RegExp(couple) });
    within(option).getByTitle(couple);
    within(option).getByTitle("date ? · Château de Menthon-Saint-Bernard");
  });

  it.each([
    ["a project that no longer exists", PROJECTS],
    ["a list that cannot be read", new Error("database is locked")],
  ])("forgets a remembered project once the list is known, for %s", async (_why, projects) => {
    const button = await showPicker(projects, "deleted");
    expect(button.textContent).toBe("Aucun projet");
    expect(localStorage.getItem("zvkd-active-project")).toBeNull();
  });

  it.each([
    ["a press outside", () => fireEvent.mouseDown(screen.getByText("Ailleurs")), false],
    ["Escape", () => fireEvent.keyDown(document.activeElement as Element, { key: "Escape" }), true],
    ["a second click on the button", () => fireEvent.click(screen.getByTitle(TITLE)), false],
  ])("%s closes the list without a choice", async (_how, close, focusBack) => {
    const button = await showPicker(PROJECTS, "p1");
    const list = openList(button);
    fireEvent.mouseDown(within(list).getAllByRole("option")[0] as HTMLElement);
    expect(screen.getByRole("listbox")).toBeTruthy();

    close();
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(button.getAttribute("aria-expanded")).toBe("false");
    expect(localStorage.getItem("zvkd-active-project")).toBe("p1");
    if (focusBack) expect(document.activeElement).toBe(button);
  });
});
