// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { progressPercent } from "../components/ProgressBar";
import type { ProgressPayload } from "./bridge";
import { useFolderAnalysis } from "./folderAnalysis";
import { analysePictureFolder } from "./pictureCommands";
import { definePageState, pageFieldHook } from "./store";
import { deferred, toastTexts, withToasts } from "./testPage";
import { STARTED_PROGRESS } from "./useCommand";

vi.mock("./pictureCommands", () => ({
  analysePictureFolder: vi.fn(),
  subscribePictureProgress: () => Promise.resolve(() => undefined),
}));

const wrapper = withToasts;
let launch: ReturnType<typeof deferred<string[]>>;
let page = 0;

beforeEach(() => {
  launch = deferred<string[]>();
  vi.mocked(analysePictureFolder).mockReset();
  vi.mocked(analysePictureFolder).mockImplementation(() => launch.promise as Promise<never[]>);
});

afterEach(cleanup);

/** A tool page's folder line over a page state of its own, opened with a folder chosen and earlier pictures. */
function openPage(previous: string[], name = `FolderAnalysisTestPage${(page += 1)}`) {
  const useField = pageFieldHook(
    definePageState(name, { input: ["folder"], result: ["images", "progress"], busy: ["busy"] }),
  );
  const render = () =>
    renderHook(
      () => {
        const [, setImages] = useField<string[]>("images", previous);
        return { ...useFolderAnalysis<"score_portfolio", "images">(useField, "score_portfolio", "images"), setImages };
      },
      { wrapper },
    );
  const opened = render();
  act(() => opened.result.current.line.onProjectFolder("/mariage/A"));
  act(() => opened.result.current.setImages(previous));
  return { opened, reopen: render };
}

describe("analysis of a folder", () => {
  it("is busy with an empty progress while it runs, then stores the reply even once the page is gone", async () => {
    const { opened, reopen } = openPage(["old.jpg"]);
    act(() => opened.result.current.line.onAnalyse());
    expect(analysePictureFolder).toHaveBeenCalledWith("score_portfolio", "/mariage/A");
    expect(opened.result.current.line).toMatchObject({ busy: true, progress: STARTED_PROGRESS });
    expect(opened.result.current.pictures).toEqual(["old.jpg"]);
    opened.unmount();

    await act(async () => launch.resolve(["b.jpg", "a.jpg"]));
    const back = reopen();
    expect(back.result.current.line).toMatchObject({ busy: false, progress: null });
    expect(back.result.current.pictures).toEqual(["b.jpg", "a.jpg"]);
  });

  it("drops a reply that ends after another folder was chosen, and is no longer busy", async () => {
    const { opened } = openPage([]);
    act(() => opened.result.current.line.onAnalyse());
    act(() => opened.result.current.line.onProjectFolder("/mariage/B"));
    await act(async () => launch.resolve(["A/IMG_1.jpg"]));
    expect(opened.result.current.line).toMatchObject({ folder: "/mariage/B", busy: false, progress: null });
    expect(opened.result.current.pictures).toEqual([]);
  });

  it.each([
    ["as it comes", "Analyse impossible : /mariage/IMG_1.jpg", "Analyse impossible : /mariage/IMG_1.jpg"],
    [
      "in its code's wording",
      "OPERATION: PATH_OUTSIDE_SOURCE",
      "Opération refusée : un fichier ne provient pas du dossier analysé. Relancez l'analyse puis réessayez.",
    ],
  ])("keeps the previous pictures on failure and tells it %s", async (_case, refusal, shown) => {
    const { opened } = openPage(["old.jpg"]);
    act(() => opened.result.current.line.onAnalyse());
    await act(async () => launch.reject(new Error(refusal)));
    expect(opened.result.current.pictures).toEqual(["old.jpg"]);
    expect(opened.result.current.line.busy).toBe(false);
    expect(toastTexts()).toEqual([`Erreur | ${shown}`]);
  });

  it("fills the bar to done / total, empty while the total is unknown", () => {
    const cases: Array<[ProgressPayload, number]> = [
      [STARTED_PROGRESS, 0],
      [{ done: 1, total: 4, currentName: "a.jpg" }, 25],
      [{ done: 4, total: 4, currentName: "" }, 100],
    ];
    for (const [progress, percent] of cases) expect(progressPercent(progress)).toBe(percent);
  });
});
