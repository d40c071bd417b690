import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke } from "../platform";
import {
  errorText,
  exportToast,
  loadThumbnail,
  pageRange,
  reportScalarText,
  thumbnailArgs,
  updateErrorText,
} from "./ui";

vi.mock("../platform", () => ({ invoke: vi.fn(), listen: vi.fn(), openDialog: vi.fn() }));

afterEach(() => {
  vi.mocked(invoke).mockReset();
});

describe("error wording", () => {
  it.each([
    [
      "BACKUP_DEST_EQUALS_SOURCE",
      "Destination refusée : elle correspond à la carte source. Choisissez un autre disque.",
    ],
    [
      new Error("Copie refusée : DEST_EQUALS_SOURCE"),
      "Destination refusée : elle correspond au dossier source (ou lui est imbriquée). Choisissez un autre emplacement.",
    ],
    [
      "PATH_OUTSIDE_SOURCE",
      "Opération refusée : un fichier ne provient pas du dossier analysé. Relancez l'analyse puis réessayez.",
    ],
    ["Le dossier n'existe pas", "Le dossier n'existe pas"],
    [42, "42"],
  ])("%s", (error, text) => {
    expect(errorText(error)).toBe(text);
  });

  it.each([
    ["UPDATE_BLOCKED_ACTIVE_OPERATION: une opération est en cours", "install", "une opération est en cours", null],
    [
      "UPDATE_NETWORK: timeout",
      "check",
      "Impossible de joindre le serveur de mises à jour. Vérifiez votre connexion internet.",
      "timeout",
    ],
    ["UPDATE_FAILED: bad zip", "install", "L’installation de la mise à jour a échoué.", "bad zip"],
    ["connexion refusée", "check", "La recherche de mise à jour a échoué.", "connexion refusée"],
  ] as const)("update error %s", (error, phase, message, detail) => {
    expect(updateErrorText(error, phase)).toEqual({ message, detail });
  });
});

describe("export toast", () => {
  it.each([
    [3, 1, "warn", "Export partiel", 0],
    [0, 2, "danger", "Export échoué", 0],
    [5, 0, "safe", "Export terminé", 4200],
    [0, 0, "info", "Aucun fichier exporté", 4200],
  ])("%i exported, %i failed", (exported, failed, tone, title, duration) => {
    expect(exportToast(exported, failed, "/out")).toEqual({
      tone,
      title,
      duration,
      message: `${exported} fichier(s) exporté(s), ${failed} échec(s). Destination : /out`,
    });
  });
});

describe("report values and pages", () => {
  it.each([
    [null, "Non renseigné"],
    [true, "Oui"],
    ["non_conforme", "Non conforme"],
    ["data:image/jpeg;base64,AAAA", "Contenu intégré (27 caractères), disponible dans le JSON complet."],
    [12.5, "12.5"],
  ])("%s shows as %s", (value, text) => {
    expect(reportScalarText(value)).toBe(text);
  });

  it.each([
    [61, 60, 1, { pages: 2, current: 1, first: 61, last: 61 }],
    [61, 60, 0, { pages: 2, current: 0, first: 1, last: 60 }],
    [0, 60, 3, { pages: 1, current: 0, first: 1, last: 0 }],
  ])("%i items by %i, page %i", (total, size, page, range) => {
    expect(pageRange(total, size, page)).toEqual(range);
  });
});

describe("thumbnails", () => {
  it.each([
    ["/x/photo.nef", undefined, { mediaType: "photo_raw", extension: "NEF" }],
    ["/x/photo.jpeg", undefined, { mediaType: "photo", extension: "JPEG" }],
    ["/x/clip.mov", "video", { mediaType: "video", extension: "MOV" }],
    ["/x/README", undefined, { mediaType: "photo", extension: "" }],
  ])("%s asks for %j", (path, kind, expected) => {
    expect(thumbnailArgs(path, kind)).toMatchObject({ filePath: path, sizeBytes: 0, ...expected });
  });

  it("runs at most two loads at once and skips those no longer wanted", async () => {
    const pending: Array<() => void> = [];
    vi.mocked(invoke).mockImplementation(
      () => new Promise((resolve) => pending.push(() => resolve("data:image/jpeg;base64,"))),
    );
    const loads = [
      loadThumbnail("/a.jpg"),
      loadThumbnail("/b.jpg"),
      loadThumbnail("/c.jpg", { stillWanted: () => false }),
      loadThumbnail("/d.jpg"),
    ];
    await Promise.resolve();
    expect(vi.mocked(invoke)).toHaveBeenCalledTimes(2);

    pending.shift()?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(vi.mocked(invoke)).toHaveBeenCalledTimes(3);
    expect(vi.mocked(invoke).mock.calls.map(([, args]) => (args as { filePath: string }).filePath)).toEqual([
      "/a.jpg",
      "/b.jpg",
      "/d.jpg",
    ]);
    for (const resolve of pending.splice(0)) resolve();
    await expect(Promise.all(loads)).resolves.toEqual([
      "data:image/jpeg;base64,",
      "data:image/jpeg;base64,",
      null,
      "data:image/jpeg;base64,",
    ]);
  });
});
