import { describe, expect, it } from "vitest";
import { selectionExportArguments } from "./pictureCommands";
import { selectionBadge, toggleSelection } from "./pictureSelection";

describe("selection", () => {
  it("adds and removes a path, keeping the order of choice", () => {
    const chosen = toggleSelection(toggleSelection(toggleSelection([], "/c"), "/a"), "/b");
    expect(chosen).toEqual(["/c", "/a", "/b"]);
    expect(toggleSelection(chosen, "/a")).toEqual(["/c", "/b"]);
  });

  it("shows the count in the accent tone only when something is selected", () => {
    expect(selectionBadge(0)).toEqual({ text: "0 sélectionnée(s)", tone: "neutral" });
    expect(selectionBadge(2)).toEqual({ text: "2 sélectionnée(s)", tone: "accent" });
  });

  it("exports the selected files in the order they were chosen, filtered out or not", () => {
    expect(selectionExportArguments("/mariage", ["/mariage/d.jpg", "/mariage/a.jpg"], "/export")).toEqual({
      sourceFolder: "/mariage",
      files: ["/mariage/d.jpg", "/mariage/a.jpg"],
      destDir: "/export",
    });
  });
});
