import { describe, expect, it } from "vitest";
import {
  canSimulate,
  categoryTiles,
  hasRenamedFiles,
  reportLine,
  reportTitle,
  shownPlan,
  type SortPlan,
} from "./sortModel";

const plan = (fields: Partial<SortPlan>): SortPlan => ({
  planId: "p",
  sourceRoot: "/brut",
  total: 3,
  destRoot: "/tri",
  byCategory: {},
  actions: [],
  requestedSource: "/brut",
  requestedDest: "/tri",
  ...fields,
});

describe("the media sort page's rules", () => {
  it("shows a plan only for the folders it was made for", () => {
    expect(shownPlan(plan({}), "/brut", "/tri")).not.toBeNull();
    expect(shownPlan(plan({}), "/autre", "/tri")).toBeNull();
    expect(shownPlan(plan({}), "/brut", "/autre")).toBeNull();
    expect(shownPlan(null, "/brut", "/tri")).toBeNull();
  });

  it("simulates only with both folders and nothing running", () => {
    expect(canSimulate("/brut", "/tri", false, false)).toBe(true);
    expect(canSimulate("  ", "/tri", false, false)).toBe(false);
    expect(canSimulate("/brut", "/tri", true, false)).toBe(false);
    expect(canSimulate("/brut", "/tri", false, true)).toBe(false);
  });

  it("shows the used categories in display order and warns of renamed files", () => {
    const tiles = categoryTiles(plan({ byCategory: { VIDEOS: 2, INCONNUS: 1, PHOTOS_RAW: 4, AUDIO: 0 } }));
    expect(tiles.map((tile) => `${tile.label} ${tile.count}`)).toEqual(["Photos RAW 4", "Vidéos 2", "Inconnus 1"]);
    expect(hasRenamedFiles({ actions: [{ renamed: false }] })).toBe(false);
    expect(hasRenamedFiles({ actions: [{ renamed: false }, { renamed: true }] })).toBe(true);
  });

  it("words the outcome of a run", () => {
    expect(reportTitle({ failed: 0 })).toBe("✓ Tri terminé");
    expect(reportTitle({ failed: 1 })).toBe("! Tri partiel");
    expect(reportLine({ total: 3, mode: "copy" })).toBe("3 fichier(s) traités en mode copie.");
    expect(reportLine({ total: 1, mode: "move" })).toBe("1 fichier(s) traités en mode déplacement.");
  });
});
