import { describe, expect, it } from "vitest";
import { projectDetailLine, projectFolder } from "./activeProject";

describe("project line under the couple's names", () => {
  const blank = { eventDate: "", location: "", packageName: "", eventType: "" };
  it.each([
    [
      { eventDate: "2025-06-14", location: "Annecy", packageName: "Prestige", eventType: "Mariage" },
      "2025-06-14 · Annecy",
    ],
    [{ eventDate: "2025-06-14", packageName: "Prestige", eventType: "Mariage" }, "2025-06-14 · Prestige"],
    [{ eventType: "Mariage civil" }, "date ? · Mariage civil"],
    [{ eventDate: "2025-06-14" }, "2025-06-14"],
    [{}, "date ?"],
  ])("%o reads %s", (fields, line) => {
    expect(projectDetailLine({ ...blank, ...fields })).toBe(line);
  });

  it("reads a null left by an older record as empty", () => {
    const older = {
      ...blank,
      eventDate: "2025-06-14",
      location: null,
      packageName: "Prestige",
    } as unknown as typeof blank;
    expect(projectDetailLine(older)).toBe("2025-06-14 · Prestige");
  });
});

describe("folder of a role in the project tree", () => {
  it.each([
    [
      "D:\\Mariages\\MARIAGE_COUPLE_2025",
      "galleryHd",
      "D:\\Mariages\\MARIAGE_COUPLE_2025\\07_GALERIE_CLIENT\\PHOTOS_HD",
    ],
    ["C:/Mariages/Projet/", "reports", "C:/Mariages/Projet/09_RAPPORTS"],
    ["/srv/mariages/projet//", "rushPhoto", "/srv/mariages/projet/02_RUSHS/PHOTO"],
    ["D:\\Mariages\\Projet\\/", "rush", "D:\\Mariages\\Projet\\02_RUSHS"],
  ] as const)("%s with %s gives %s", (mainFolder, role, folder) => {
    expect(projectFolder(mainFolder, role)).toBe(folder);
  });
});
