// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { FolderPath, pathSegments } from "./FolderPath";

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
