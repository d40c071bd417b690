// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { FolderPath, pathSegments, TextWithPaths } from "./FolderPath";

afterEach(cleanup);

describe("pathSegments", () => {
  it.each([
    ["/tmp/MARIAGE_LÉA_HUGO_2025/02_RUSHS/PHOTO", ["/", "tmp/", "MARIAGE_LÉA_HUGO_2025/", "02_RUSHS/", "PHOTO"]],
    ["D:\\MARIAGES\\zv-studio\\", ["D:\\", "MARIAGES\\", "zv-studio\\"]],
    ["\\\\nas\\photos", ["\\", "\\", "nas\\", "photos"]],
    ["PHOTO", ["PHOTO"]],
    ["", []],
  ])("cuts %j after each separator", (path, segments) => {
    expect(pathSegments(path)).toEqual(segments);
    expect(pathSegments(path).join("")).toBe(path);
  });
});

describe("FolderPath", () => {
  it("shows the whole path as one text, with the path as its tooltip", () => {
    const path = "/tmp/MARIAGE_LÉA_HUGO_2025/02_RUSHS/PHOTO";
    render(<FolderPath path={path} />);
    const shown = screen.getByTitle(path);
    expect(shown.textContent).toBe(path);
    expect(Array.from(shown.children, (name) => name.textContent)).toEqual(pathSegments(path));
  });
});

describe("TextWithPaths", () => {
  // The blocks a line may end between: only the folders of the words holding a separator.
  it.each([
    [
      "2 fichier(s) exporté(s), 0 échec(s). Destination : /tmp/MARIAGE/04_SELECTIONS",
      ["/", "tmp/", "MARIAGE/", "04_SELECTIONS"],
    ],
    ["Copie refusée : D:\\Rushs\\zv-studio (lecture seule)", ["D:\\", "Rushs\\", "zv-studio"]],
    ["/tmp/MARIAGE LÉA HUGO/02_RUSHS : dossier absent", ["/", "tmp/", "MARIAGE", "HUGO/", "02_RUSHS"]],
    ["Le signal audio est trop uniforme.", []],
    ['{\n  "path": "/a/b",\n  "count": 2\n}', ['"/', "a/", 'b",']],
  ])("shows %j unchanged, its paths in folders", (text, blocks) => {
    const { container } = render(
      <p>
        <TextWithPaths text={text} />
      </p>,
    );
    const shown = container.firstElementChild!;
    expect(shown.textContent).toBe(text);
    expect(Array.from(shown.children, (block) => block.textContent)).toEqual(blocks);
  });
});
