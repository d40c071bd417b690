// @vitest-environment jsdom
import { cleanup, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AlbumSmartSelectorPage } from "./pages/album/AlbumSmartSelectorPage";
import { InstagramCarouselBuilderPage } from "./pages/carousel/InstagramCarouselBuilderPage";
import { invoke } from "./platform";
import { notifyScopeChange } from "./services/store";
import { fakeCore, refuse } from "./services/testCore";
import { PAGE_TEST_TIMEOUT_MS, renderPage } from "./services/testPage";

vi.mock("./platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(() => Promise.resolve(() => undefined)),
  openDialog: vi.fn(),
}));

let scopes = 0;

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("zvkd-active-project", `draft-scope-${++scopes}`);
  notifyScopeChange();
  fakeCore(vi.mocked(invoke), {
    list_projects: () => [],
    get_studio_settings: () => ({ defaultExportFolder: "", exportPrefix: "studio" }),
    load_workspace_draft: refuse("Base indisponible"),
  });
});

afterEach(cleanup);

// A tool whose draft cannot be loaded keeps its analysis button closed, under its own label: no
// analysis runs, so it must not read as one.
const PAGES: Array<[string, string, () => ReactElement]> = [
  ["carousel", "Composer le carrousel", () => <InstagramCarouselBuilderPage />],
  ["album", "Préparer l'album", () => <AlbumSmartSelectorPage />],
];

describe("a draft tool whose draft is not loaded", { timeout: PAGE_TEST_TIMEOUT_MS }, () => {
  it.each(PAGES)("%s: the analysis button keeps its label and stays disabled", async (module, label, page) => {
    localStorage.setItem(`zvkd-workspace-folder:${module}:draft-scope-${scopes}`, "/mariage");
    await renderPage(page());
    expect(screen.getByText(/Base indisponible/)).toBeTruthy();
    const button = screen.getByRole<HTMLButtonElement>("button", { name: label });
    expect(button.disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "Analyse…" })).toBeNull();
  });
});
