import { describe, expect, it } from "vitest";
import type { ProgressPayload } from "./bridge";
import { PageStateStore } from "./store";
import { progressPercent } from "../components/ProgressBar";
import { ANALYSIS_STARTED, runAnalysis } from "./folderAnalysis";

/** A launch the test settles by hand. */
function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (reason: unknown) => void = () => {};
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** The fields of a tool page in a store of its own, held the way a page that has since left holds them. */
function pageFields(previous: string[]) {
  const store = new PageStateStore({ readScope: () => "studio", schedule: () => {} });
  const busy = store.entry("Page", "Page.busy", false);
  const progress = store.entry<ProgressPayload | null>("Page", "Page.progress", null);
  const images = store.entry("Page", "Page.images", previous);
  const failures: string[] = [];
  const writes = {
    setBusy: (value: boolean) => store.write(busy, value),
    setProgress: (value: ProgressPayload | null) => store.write(progress, value),
    setResult: (value: string[]) => store.write(images, value),
    reportFailure: (message: string) => failures.push(message),
  };
  const read = () => ({ busy: busy.value, progress: progress.value, images: images.value, failures: [...failures] });
  return { writes, read };
}

describe("analysis of a folder", () => {
  it("is busy with an empty progress while it runs, then stores the reply even once the page is gone", async () => {
    const { writes, read } = pageFields(["old.jpg"]);
    const launch = deferred<string[]>();
    const running = runAnalysis(() => launch.promise, writes);
    expect(read()).toEqual({ busy: true, progress: ANALYSIS_STARTED, images: ["old.jpg"], failures: [] });
    launch.resolve(["b.jpg", "a.jpg"]);
    await running;
    expect(read()).toEqual({ busy: false, progress: null, images: ["b.jpg", "a.jpg"], failures: [] });
  });

  it("drops a reply that ends after another folder was chosen, and is no longer busy", async () => {
    const { writes, read } = pageFields([]);
    const launch = deferred<string[]>();
    let folder = "/mariage/A";
    const running = runAnalysis(() => launch.promise, { ...writes, stillWanted: () => folder === "/mariage/A" });
    folder = "/mariage/B";
    launch.resolve(["A/IMG_1.jpg"]);
    await running;
    expect(read()).toEqual({ busy: false, progress: null, images: [], failures: [] });
  });

  it("keeps the previous pictures on failure and tells the code's wording", async () => {
    const { writes, read } = pageFields(["old.jpg"]);
    await runAnalysis(() => Promise.reject(new Error("Analyse impossible : /mariage/IMG_1.jpg")), writes);
    expect(read()).toEqual({ busy: false, progress: null, images: ["old.jpg"], failures: ["Analyse impossible : /mariage/IMG_1.jpg"] });
    await runAnalysis(() => Promise.reject(new Error("OPERATION: PATH_OUTSIDE_SOURCE")), writes);
    expect(read().failures.at(-1)).toBe(
      "Opération refusée : un fichier ne provient pas du dossier analysé. Relancez l'analyse puis réessayez.",
    );
  });

  it("fills the bar to done / total, empty while the total is unknown", () => {
    const cases: Array<[ProgressPayload, number]> = [
      [ANALYSIS_STARTED, 0],
      [{ done: 1, total: 4, currentName: "a.jpg" }, 25],
      [{ done: 4, total: 4, currentName: "" }, 100],
    ];
    for (const [progress, percent] of cases) expect(progressPercent(progress)).toBe(percent);
  });
});
