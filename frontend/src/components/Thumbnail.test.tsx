// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../platform";
import { Thumbnail } from "./Thumbnail";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

const core = vi.mocked(invoke);
const PICTURE = "data:image/jpeg;base64,AAAA";

/** A core answer the test settles itself. */
function pendingAnswer() {
  let settle: { resolve: (value: unknown) => void; reject: (reason: unknown) => void } | undefined;
  const promise = new Promise((resolve, reject) => (settle = { resolve, reject }));
  core.mockReturnValueOnce(promise);
  return settle as NonNullable<typeof settle>;
}

beforeEach(() => {
  core.mockReset();
});

afterEach(cleanup);

describe("Thumbnail", () => {
  it("shows … while loading, then the picture named after the file", async () => {
    const answer = pendingAnswer();
    render(<Thumbnail path="/mariage/rushs/photo.nef" />);
    expect(screen.getByText("…")).toBeTruthy();
    expect(core).toHaveBeenCalledWith("get_media_thumbnail", {
      filePath: "/mariage/rushs/photo.nef",
      mediaType: "photo_raw",
      extension: "NEF",
      sizeBytes: 0,
    });

    await act(async () => answer.resolve(PICTURE));
    const picture = screen.getByRole("img", { name: "photo.nef" });
    expect(picture.getAttribute("src")).toBe(PICTURE);
    expect(screen.queryByText("…")).toBeNull();
  });

  it("says the preview is unavailable when the core fails, and asks again only for a new version", async () => {
    const first = pendingAnswer();
    const view = render(<Thumbnail path="/mariage/IMG_0001.jpg" name="Entrée" version="1" />);
    await act(async () => first.reject("Décodeur indisponible"));
    expect(screen.getByText("Aperçu indisponible")).toBeTruthy();

    view.rerender(<Thumbnail path="/mariage/IMG_0001.jpg" name="Entrée" version="1" />);
    expect(core).toHaveBeenCalledTimes(1);

    const second = pendingAnswer();
    view.rerender(<Thumbnail path="/mariage/IMG_0001.jpg" name="Entrée" version="2" />);
    expect(screen.getByText("…")).toBeTruthy();
    await act(async () => second.resolve(PICTURE));
    expect(core).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("img", { name: "Entrée" })).toBeTruthy();
  });

  it("says the preview is unavailable when the core has no picture for the file", async () => {
    const answer = pendingAnswer();
    render(<Thumbnail path="/mariage/coupee.jpg" />);
    await act(async () => answer.resolve(null));
    expect(screen.getByText("Aperçu indisponible")).toBeTruthy();
    expect(screen.queryByText("…")).toBeNull();
  });

  it("drops the answer for a path it no longer shows", async () => {
    const stale = pendingAnswer();
    const view = render(<Thumbnail path="/a/old.jpg" />);
    const fresh = pendingAnswer();
    view.rerender(<Thumbnail path="/a/new.jpg" />);
    await act(async () => fresh.resolve("data:image/jpeg;base64,NEW"));
    await act(async () => stale.resolve("data:image/jpeg;base64,OLD"));
    expect(screen.getByRole("img", { name: "new.jpg" }).getAttribute("src")).toBe("data:image/jpeg;base64,NEW");
  });
});
