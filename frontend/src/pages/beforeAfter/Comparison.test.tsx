// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../../platform";
import { fakeCore } from "../../services/testCore";
import { Comparison } from "./Comparison";

vi.mock("../../platform", () => ({
  invoke: vi.fn(),
  listen: vi.fn(() => Promise.resolve(() => undefined)),
  openDialog: vi.fn(),
}));

afterEach(cleanup);

// What the core makes of each side: a picture, nothing, or a refusal.
const SIDES: Array<[string, unknown, unknown, string[]]> = [
  ["both pictures", "data:image/jpeg;base64,QQ==", "data:image/jpeg;base64,Qg==", ["apres.jpg", "avant.jpg"]],
  ["a refused original", new Error("Décodeur indisponible"), "data:image/jpeg;base64,Qg==", ["apres.jpg"]],
  ["no picture of the retouch", "data:image/jpeg;base64,QQ==", null, ["avant.jpg"]],
  ["neither side", new Error("illisible"), new Error("illisible"), []],
];

describe("the before/after comparison", () => {
  it.each(SIDES)("with %s shows only the thumbnails made, a missing one leaving its side empty", async (...row) => {
    const [, before, after, shown] = row;
    const core = fakeCore(vi.mocked(invoke), {
      get_media_thumbnail: ({ filePath }) => {
        const answer = filePath === "/avant/avant.jpg" ? before : after;
        if (answer instanceof Error) throw answer.message;
        return answer;
      },
    });
    await act(async () => {
      render(<Comparison before="/avant/avant.jpg" after="/apres/apres.jpg" slider={40} />);
    });
    await act(async () => undefined);
    const names = screen.queryAllByRole("img").map((picture) => picture.getAttribute("alt"));
    expect(names).toEqual(shown);
    expect(screen.queryByText("Aperçu indisponible")).toBeNull();
    expect(screen.queryByText("…")).toBeNull();
    const asked = core.argsOf("get_media_thumbnail");
    expect(asked).toHaveLength(2);
    expect(asked).toEqual(
      expect.arrayContaining([
        { filePath: "/avant/avant.jpg", mediaType: "photo", extension: "JPG", sizeBytes: 0 },
        { filePath: "/apres/apres.jpg", mediaType: "photo", extension: "JPG", sizeBytes: 0 },
      ]),
    );
  });
});
