import { describe, expect, it, vi } from "vitest";
import { withTestWindow } from "./testWindow";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

const MODIFIED_ELSEWHERE =
  "Le brouillon a été modifié ailleurs. Votre version reste en mémoire ; rechargez avant de réessayer.";

interface Carousel extends Record<string, unknown> {
  order: string[];
  prefix: string;
  portrait: boolean;
}

const initial: Carousel = { order: [], prefix: "carrousel", portrait: true };

/** A fresh draft cache over a core that stores drafts with revisions, as the catalogue does. */
async function freshDrafts(stored: Record<string, unknown> | null = null) {
  vi.resetModules();
  const drafts = await import("./drafts");
  const { invoke } = await import("../platform");
  const core = vi.mocked(invoke);
  let revision = typeof stored?.revision === "number" ? stored.revision : 0;
  const saves: Array<Record<string, unknown>> = [];
  core.mockImplementation(async (command: string, args?: Record<string, unknown>) => {
    if (command === "load_workspace_draft") return stored;
    if (command === "save_workspace_draft") {
      saves.push(args ?? {});
      if (args?.expectedRevision !== revision) throw MODIFIED_ELSEWHERE;
      revision += 1;
      return { documentVersion: 1, revision, contentJson: args.contentJson, updatedAt: "now" };
    }
    throw new Error(`unexpected ${command}`);
  });
  return { drafts, core, saves, setStoredRevision: (value: number) => (revision = value) };
}

const testWindow = withTestWindow({ fakeTimers: true });

describe("workspace key", () => {
  it.each([
    ["D:\\Photos\\Mariage\\", "d:/photos/mariage", null, null, true],
    ["/srv/Mariage//", "/srv/mariage", "p1", "p1", true],
    ["/srv/mariage", "/srv/mariage", "p1", "p2", false],
  ])("%s and %s give the same key: %s", async (first, second, firstProject, secondProject, same) => {
    const { drafts } = await freshDrafts();
    const a = drafts.workspaceKey(firstProject, first);
    const b = drafts.workspaceKey(secondProject, second);
    expect(a === b).toBe(same);
  });
});

describe("saving", () => {
  it("saves once, 500 ms after the last of quick changes, and keeps the returned revision", async () => {
    const { drafts, saves } = await freshDrafts();
    const document = drafts.openDraft("k1", "carousel", initial);
    await document.load();

    for (let index = 0; index < 10; index += 1) {
      document.change((draft) => ({ ...draft, order: [...draft.order, `${index}.jpg`] }));
      await vi.advanceTimersByTimeAsync(40);
    }
    expect(document.getSnapshot().status).toBe("saving");
    // The last change was 40 ms ago.
    await vi.advanceTimersByTimeAsync(459);
    expect(saves).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toHaveLength(1);
    expect(saves[0]).toMatchObject({ workspaceKey: "k1", moduleName: "carousel", expectedRevision: 0 });
    expect(JSON.parse(saves[0]?.contentJson as string)).toMatchObject({
      order: ["0.jpg", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg", "7.jpg", "8.jpg", "9.jpg"],
    });
    expect(document.getSnapshot()).toMatchObject({ status: "saved", revision: 1 });

    document.change((draft) => ({ ...draft, prefix: "ete" }));
    await document.flush();
    expect(saves[1]).toMatchObject({ expectedRevision: 1 });
    expect(document.getSnapshot().revision).toBe(2);
  });

  it("saves a change made during a save by a further pass", async () => {
    const { drafts, core, saves } = await freshDrafts();
    const document = drafts.openDraft("k2", "album", initial);
    await document.load();
    const answerSave = core.getMockImplementation();
    let release: () => void = () => undefined;
    core.mockImplementationOnce(async (command, args) => {
      await new Promise<void>((resolve) => (release = resolve));
      return answerSave?.(command, args);
    });

    document.change((draft) => ({ ...draft, prefix: "first" }));
    const flushing = document.flush();
    await vi.advanceTimersByTimeAsync(0);
    document.change((draft) => ({ ...draft, prefix: "second" }));
    release();
    await flushing;

    expect(saves.map((save) => JSON.parse(save.contentJson as string).prefix)).toEqual(["first", "second"]);
    expect(saves.map((save) => save.expectedRevision)).toEqual([0, 1]);
    expect(document.getSnapshot().status).toBe("saved");
  });

  it("keeps a draft changed elsewhere in memory, dirty, in error, and retries with the same revision", async () => {
    const { drafts, saves, setStoredRevision } = await freshDrafts();
    const document = drafts.openDraft("k3", "carousel", initial);
    await document.load();
    setStoredRevision(4);

    document.change((draft) => ({ ...draft, prefix: "mine" }));
    await expect(document.flush()).rejects.toBe(MODIFIED_ELSEWHERE);
    expect(document.getSnapshot()).toMatchObject({
      status: "error",
      error: MODIFIED_ELSEWHERE,
      draft: { prefix: "mine" },
    });
    const errors = testWindow.dispatched.filter((event) => event.type === drafts.DRAFT_ERROR_EVENT) as CustomEvent[];
    expect(errors.map((event) => event.detail)).toEqual([MODIFIED_ELSEWHERE]);

    await expect(drafts.flushDrafts()).rejects.toBe(MODIFIED_ELSEWHERE);
    expect(saves.map((save) => save.expectedRevision)).toEqual([0, 0]);
  });
});

describe("loading", () => {
  it("overlays the stored fields on the initial content", async () => {
    const { drafts } = await freshDrafts({
      documentVersion: 1,
      revision: 3,
      contentJson: '{"order":["a.jpg"]}',
      updatedAt: "t",
    });
    const document = drafts.openDraft("k4", "carousel", initial);
    await document.load();
    expect(document.getSnapshot()).toMatchObject({
      ready: true,
      status: "saved",
      revision: 3,
      draft: { order: ["a.jpg"], prefix: "carrousel", portrait: true },
    });
  });

  it.each([
    [
      "a document version 2",
      { documentVersion: 2, revision: 1, contentJson: "{}" },
      "Version de brouillon non prise en charge",
    ],
    ["a list", { documentVersion: 1, revision: 1, contentJson: "[]" }, "Brouillon invalide"],
    ["text that is not JSON", { documentVersion: 1, revision: 1, contentJson: "{" }, "Brouillon invalide"],
    [
      "content the page refuses",
      { documentVersion: 1, revision: 1, contentJson: '{"portrait":"oui"}' },
      "Brouillon invalide",
    ],
  ])("refuses %s: the draft stays in error and takes no change", async (_case, stored, message) => {
    const { drafts, saves } = await freshDrafts({ ...stored, updatedAt: "t" });
    const document = drafts.openDraft("k5", "carousel", initial, (content) => typeof content.portrait === "boolean");
    await document.load();
    expect(document.getSnapshot()).toMatchObject({ ready: false, status: "error", error: message });

    document.change((draft) => ({ ...draft, prefix: "x" }));
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toHaveLength(0);
    expect(document.getSnapshot().draft).toBe(initial);
  });

  it("forwards a change of a stale document to the one the cache holds", async () => {
    const { drafts } = await freshDrafts();
    const stale = drafts.openDraft("k6", "carousel", initial);
    await stale.load();
    for (let index = 0; index < 9; index += 1) await drafts.openDraft(`other${index}`, "carousel", initial).load();
    await vi.advanceTimersByTimeAsync(0);
    expect(drafts.isDraftCached("k6", "carousel")).toBe(false);

    const cached = drafts.openDraft("k6", "carousel", initial);
    await cached.load();
    stale.change((draft) => ({ ...draft, prefix: "forwarded" }));
    expect(cached.getSnapshot().draft.prefix).toBe("forwarded");
    expect(stale.getSnapshot().draft.prefix).toBe("carrousel");
  });
});

describe("cache eviction", () => {
  it("drops the oldest saved drafts no page shows, past 8, and never an unsaved or shown one", async () => {
    const { drafts } = await freshDrafts();
    const unsaved = drafts.openDraft("unsaved", "album", initial);
    await unsaved.load();
    unsaved.change((draft) => ({ ...draft, prefix: "typing" }));
    const shown = drafts.openDraft("shown", "album", initial);
    await shown.load();
    const stopShowing = shown.subscribe(() => undefined);
    for (let index = 0; index < 10; index += 1) await drafts.openDraft(`saved${index}`, "album", initial).load();
    await vi.advanceTimersByTimeAsync(0);

    const cached = (key: string) => drafts.isDraftCached(key, "album");
    expect([cached("saved0"), cached("saved1"), cached("saved2")]).toEqual([false, false, true]);
    expect(cached("unsaved")).toBe(true);
    expect(cached("shown")).toBe(true);
    stopShowing();
    await vi.advanceTimersByTimeAsync(1000);
  });
});
