import { describe, expect, it } from "vitest";
import { progressPercent } from "../../components/ProgressBar";
import {
  backupFailureText,
  backupVerdict,
  canLaunch,
  destinationList,
  problemRows,
  readBackupSummary,
  storageCheckFacts,
  totalSizeText,
  volumeSpaceText,
  warnsSingleDestination,
  type BackupSummary,
  type StorageCheck,
} from "./backupModel";

const summary = (fields: Partial<BackupSummary>): BackupSummary => ({
  destinations: ["/d1", "/d2"],
  totalFiles: 2,
  inventoryComplete: true,
  issues: [],
  safe: 4,
  failed: 0,
  files: [],
  storageChecks: [],
  ...fields,
});

const check = (fields: Partial<StorageCheck>): StorageCheck => ({
  path: "/d1",
  fileSystem: "ext4",
  freeBytes: 1536,
  diskNumbers: [],
  requiredBytes: 2 * 1024 * 1024,
  status: "ready",
  message: "",
  ...fields,
});

describe("destinations", () => {
  it.each([
    ["/main", "/safe", ["/main", "/safe"], false],
    ["", "/safe", ["/safe"], true],
    ["/main", "   ", ["/main"], true],
    [" /main ", "", [" /main "], true],
    ["", " ", [], false],
  ])("main %j and safety %j send %j", (main, safety, sent, warns) => {
    expect(destinationList(main, safety)).toEqual(sent);
    expect(warnsSingleDestination(main, safety)).toBe(warns);
  });

  it.each([
    ["/card", "", "/safe", false, true],
    ["/card", "", "", false, false],
    ["  ", "/main", "", false, false],
    ["/card", "/main", "", true, false],
  ])("source %j, main %j, safety %j, busy %s: launch allowed %s", (source, main, safety, busy, allowed) => {
    expect(canLaunch(source, main, safety, busy)).toBe(allowed);
  });
});

describe("backup verdict", () => {
  it.each([
    [{}, "✓ Sauvegarde vérifiée", true],
    [{ totalFiles: 0, safe: 0 }, "Rien à sauvegarder", true],
    [{ failed: 1 }, "! Sauvegarde partielle", false],
    [{ inventoryComplete: false }, "! Sauvegarde partielle", false],
    [{ storageChecks: [check({ status: "blocked" })] }, "! Sauvegarde partielle", false],
    [{ storageChecks: [check({ status: "warning" })] }, "✓ Sauvegarde vérifiée", true],
    [{ inventoryComplete: undefined }, "Vérification historique limitée", false],
    [{ inventoryComplete: undefined, totalFiles: 0 }, "Vérification historique limitée", false],
  ] as Array<[Partial<BackupSummary>, string, boolean]>)("%o reads %s", (fields, title, verified) => {
    const verdict = backupVerdict(summary(fields));
    expect(verdict.title).toBe(title);
    expect(verdict.verified).toBe(verified);
  });
});

it("reads a summary of an earlier form, without space checks or source issues, without breaking", () => {
  const older = {
    destinations: ["/d1"],
    totalFiles: 1,
    safe: 0,
    failed: 0,
    files: [{ relPath: "a.jpg", sizeBytes: 2048 }],
  };
  const shown = readBackupSummary(older as unknown as BackupSummary);
  expect(backupVerdict(shown).title).toBe("Vérification historique limitée");
  expect(problemRows(shown)).toEqual([]);
  expect(shown.issues).toEqual([]);
  expect(totalSizeText(shown)).toContain("2.0 Kio");
});

it("lists only the copies to examine, with their destination path and error", () => {
  const rows = problemRows(
    summary({
      files: [
        {
          relPath: "DCIM/a.jpg",
          sizeBytes: 10,
          sourceChecksum: null,
          dests: [
            { destIndex: 0, status: "verified", error: null },
            { destIndex: 1, status: "copy_failed", error: "disque plein" },
          ],
        },
        {
          relPath: "DCIM/b.jpg",
          sizeBytes: 20,
          sourceChecksum: null,
          dests: [
            { destIndex: 0, status: "already_present", error: null },
            { destIndex: 1, status: "exists_differs", error: null },
          ],
        },
        {
          relPath: "DCIM/c.jpg",
          sizeBytes: 30,
          sourceChecksum: null,
          dests: [{ destIndex: 5, status: "checksum_mismatch", error: null }],
        },
      ],
    }),
  );
  expect(rows.map(({ relPath, destination, status, error }) => [relPath, destination, status, error])).toEqual([
    ["DCIM/a.jpg", "/d2", "copy_failed", "disque plein"],
    ["DCIM/b.jpg", "/d2", "exists_differs", null],
    ["DCIM/c.jpg", "—", "checksum_mismatch", null],
  ]);
});

describe("sizes", () => {
  it.each([
    [check({}), "ext4 · 1.5 Kio libres · 2.0 Mio requis avec réserve."],
    [
      check({ fileSystem: null, freeBytes: null }),
      "Système de fichiers inconnu · Espace libre inconnu · 2.0 Mio requis avec réserve.",
    ],
    [
      { ...check({}), freeBytes: undefined } as unknown as StorageCheck,
      "ext4 · Espace libre inconnu · 2.0 Mio requis avec réserve.",
    ],
  ])("storage check %#", (given, facts) => {
    expect(storageCheckFacts(given)).toBe(facts);
  });

  it("adds up the files of the card", () => {
    const files = [1023, 1].map((sizeBytes, index) => ({
      relPath: `${index}`,
      sizeBytes,
      sourceChecksum: null,
      dests: [],
    }));
    expect(totalSizeText(summary({ files }))).toBe(
      "Taille totale sauvegardée : 1.0 Kio. Un rapport détaillé a été enregistré dans l'historique du studio.",
    );
  });

  it("shows a volume's space with one decimal and a full stop", () => {
    expect(volumeSpaceText({ path: "/media/EOS", label: "EOS_DIGITAL", sizeGb: 63.86, freeGb: 12 })).toBe(
      "12.0 / 63.9 Go libres",
    );
  });

  it.each([
    [0, 0, 0],
    [3, 4, 75],
    [9, 4, 100],
  ])("progress %i of %i fills %i %%", (done, total, percent) => {
    expect(progressPercent({ done, total, currentName: "" })).toBe(percent);
  });
});

describe("backup failures", () => {
  it.each([
    [
      "BACKUP_DEST_EQUALS_SOURCE",
      "Destination refusée : elle correspond à la carte source (ou est imbriquée). Choisissez un autre disque.",
    ],
    [
      new Error("Erreur : BACKUP_DEST_EQUALS_SOURCE"),
      "Destination refusée : elle correspond à la carte source (ou est imbriquée). Choisissez un autre disque.",
    ],
    ["BACKUP_DESTINATIONS_OVERLAP", "BACKUP_DESTINATIONS_OVERLAP"],
    // The shared code table is not applied here: the folder wording would mislead about a card.
    ["DEST_EQUALS_SOURCE", "DEST_EQUALS_SOURCE"],
  ])("%s is shown as %s", (error, text) => {
    expect(backupFailureText(error)).toBe(text);
  });
});
