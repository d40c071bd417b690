import { describe, expect, it } from "vitest";
import { isCurrentRoute, NAV_ENTRIES, NAV_SECTIONS, ROUTE_PATHS, routeTitle } from "./routes";

describe("navigation", () => {
  it("offers every tool route once, in five sections", () => {
    expect(NAV_SECTIONS.map((section) => section.title)).toEqual([
      "Projet",
      "Sécurité & organisation",
      "Livraison",
      "Intelligence média",
      "Vidéo & marketing",
    ]);
    const routes = NAV_ENTRIES.map((entry) => entry.route);
    expect(routes).toHaveLength(24);
    expect(new Set(routes).size).toBe(24);
    // Every entry leads to a page of the router.
    expect(routes.every((route) => (ROUTE_PATHS as readonly string[]).includes(route))).toBe(true);
  });

  it.each([
    ["/", "Tableau de bord", "layout-dashboard"],
    ["/projects", "Projets", "folder-kanban"],
    ["/projects/3f2a", "Projets", "folder-kanban"],
    ["/modules/sauvegarde-carte", "Sauvegarde Carte Sécurisée", "hard-drive"],
    ["/modules/sauvegarde-carte/extra", "Zorvell", "sparkles"],
    ["/inconnu", "Zorvell", "sparkles"],
  ])("the header of %s reads %s", (path, label, icon) => {
    expect(routeTitle(path)).toMatchObject({ label, icon });
  });

  it.each([
    ["/", "/", true],
    ["/", "/projects", false],
    ["/projects", "/projects/3f2a", true],
    ["/projects", "/projectsX", false],
    ["/modules/album", "/modules/album", true],
  ])("entry %s is current on %s: %s", (route, path, current) => {
    expect(isCurrentRoute(route, path)).toBe(current);
  });
});
