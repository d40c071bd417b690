import { describe, expect, it } from "vitest";
import {
  canQuarantine,
  defaultSelection,
  restoreLine,
  restoreStatusLabel,
  selectionBadge,
  someGroupFullySelected,
  toggled,
  type DuplicateGroup,
  type DuplicateReport,
} from "./duplicatesModel";

const group = (files: string[], sizeBytes: number): DuplicateGroup => ({
  checksum: "c".repeat(64),
  sizeBytes,
  count: files.length,
  recoverableBytes: (files.length - 1) * sizeBytes,
  files,
});

const groups = [group(["/a/1.jpg", "/b/1.jpg", "/c/1.jpg"], 1000), group(["/a/2.mov", "/b/2.mov"], 2048)];
const report: DuplicateReport = {
  totalFiles: 9,
  duplicateGroups: 2,
  redundantFiles: 3,
  recoverableBytes: 4048,
  groups,
};

describe("the duplicate finder page's rules", () => {
  it("keeps the first copy of every group by default", () => {
    expect([...defaultSelection(report)]).toEqual(["/b/1.jpg", "/c/1.jpg", "/b/2.mov"]);
  });

  it("counts each chosen copy's size in the badge", () => {
    expect(selectionBadge(groups, defaultSelection(report))).toMatch(/^3 sélectionné\(s\) · /);
    expect(selectionBadge(groups, new Set())).toMatch(/^0 sélectionné\(s\) · 0/);
  });

  it("refuses a choice that keeps no copy of a group", () => {
    const everyCopy = toggled(defaultSelection(report), "/a/2.mov");
    expect(someGroupFullySelected(groups, everyCopy)).toBe(true);
    expect(canQuarantine(groups, everyCopy, "/q", false)).toBe(false);
    expect(canQuarantine(groups, defaultSelection(report), "/q", false)).toBe(true);
    expect(canQuarantine(groups, defaultSelection(report), "  ", false)).toBe(false);
    expect(canQuarantine(groups, defaultSelection(report), "/q", true)).toBe(false);
    expect(canQuarantine(groups, new Set(), "/q", false)).toBe(false);
  });

  it("toggles a path in and out of the choice", () => {
    const chosen = toggled(new Set(["/a"]), "/b");
    expect([...chosen]).toEqual(["/a", "/b"]);
    expect([...toggled(chosen, "/a")]).toEqual(["/b"]);
  });

  it("words the restore's figures", () => {
    const items = [
      { original: "/a", quarantined: "/q/a", checksum: "a1", status: "ready", error: null },
      { original: "/b", quarantined: "/q/b", checksum: "b2", status: "conflict", error: "occupé" },
    ];
    expect(restoreLine({ items, restored: 0, incompleteJournal: false, journalPath: null })).toBe(
      "0 fichier(s) restauré(s) ; 1 prêt(s).",
    );
  });

  it.each([
    ["ready", "Prêt"],
    ["already_restored", "Déjà restauré"],
    ["error", "Échec"],
    // A status from a newer core, or an inherited key of a plain object, is not one of ours.
    ["moved_elsewhere", "moved_elsewhere"],
    ["toString", "toString"],
  ])("words the restore status %s", (status, label) => {
    expect(restoreStatusLabel(status)).toBe(label);
  });
});
