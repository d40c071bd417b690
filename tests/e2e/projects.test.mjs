// The projects pages through the real front end, served by the test host, in Debian's Chromium: a
// wedding project found in the list and opened, its rushes folder (a JPEG made by ImageMagick with
// a camera's EXIF block, a RAW file, a clip and a note) imported into the catalogue from the media
// tab, a picture looked at with its EXIF, a file deleted and the folder scanned again, a link added
// that makes the next scan incomplete, and the scans found in the project's history. The scan only
// reads: every file stays byte for byte as it was. Screenshots dark and light at both window sizes.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assertNoPathCutAtEverySize, assertOneLeftEdgeAtEverySize } from "./layout.mjs";
import { createTestProject, LONG, newWatchedPage, screenshotBothThemes, startStudio, WINDOW_SIZES } from "./support.mjs";

const COUPLE = "Inès & Malo";
const IMPORT_TITLE = "Choisir le dossier média à importer (ex : 02_RUSHS)";

let studio;
let host;
let page;
let problems;
let project;
let rushes;

/** A little-endian EXIF block: the camera's model, and the capture time and ISO in its EXIF directory. */
function exifBlock() {
  const model = Buffer.from("X-T5\0", "latin1");
  const taken = Buffer.from("2025:06:14 15:42:07\0", "latin1");
  const entry = (tag, type, count, value) => {
    const bytes = Buffer.alloc(12);
    bytes.writeUInt16LE(tag, 0);
    bytes.writeUInt16LE(type, 2);
    bytes.writeUInt32LE(count, 4);
    bytes.writeUInt32LE(value, 8);
    return bytes;
  };
  const primaryAt = 8;
  const exifAt = primaryAt + 2 + 2 * 12 + 4;
  const modelAt = exifAt + 2 + 2 * 12 + 4;
  const takenAt = modelAt + model.length;
  const count = (n) => Buffer.from([n, 0]);
  return Buffer.concat([
    Buffer.from([0x49, 0x49, 42, 0, primaryAt, 0, 0, 0]),
    count(2),
    entry(0x0110, 2, model.length, modelAt),
    entry(0x8769, 4, 1, exifAt),
    Buffer.alloc(4),
    count(2),
    entry(0x9003, 2, taken.length, takenAt),
    entry(0x8827, 3, 1, 400),
    Buffer.alloc(4),
    model,
    taken,
  ]);
}

/** A real JPEG made by ImageMagick, with the EXIF block spliced in as its first segment. */
function jpegWithExif(folder, name) {
  execFileSync("convert", ["-size", "640x480", "gradient:navy-orange", "-quality", "85", name], { cwd: folder });
  const jpeg = readFileSync(join(folder, name));
  const block = Buffer.concat([Buffer.from("Exif\0\0", "latin1"), exifBlock()]);
  const marker = Buffer.from([0xff, 0xe1, (block.length + 2) >> 8, (block.length + 2) & 0xff]);
  writeFileSync(join(folder, name), Buffer.concat([jpeg.subarray(0, 2), marker, block, jpeg.subarray(2)]));
}

/** Every file of the folder with its bytes, to show that scans change nothing. */
function contents(folder) {
  return Object.fromEntries(readdirSync(folder).map((name) => [name, readFileSync(join(folder, name)).toString("base64")]));
}

const main = () => page.locator("main");
const tab = (name) => page.getByRole("tab", { name, exact: true });

async function importRushes() {
  await host.answerNextDialog(rushes);
  await main().getByRole("button", { name: "Importer un dossier…" }).first().click();
}

before(async () => {
  studio = await startStudio("projects", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  project = await createTestProject(host, {
    coupleName: COUPLE,
    eventDate: "2025-06-14",
    location: "Nantes",
    packageName: "Prestige",
    studioPrefix: "zv-projects-studio-",
  });
  rushes = join(project.mainFolder, "02_RUSHS", "PHOTO");
  jpegWithExif(rushes, "IMG_0001.jpg");
  writeFileSync(join(rushes, "IMG_0002.CR3"), "pas un vrai RAW");
  writeFileSync(join(rushes, "clip.mp4"), Buffer.alloc(4096, 7));
  writeFileSync(join(rushes, "notes.txt"), "liste des plans");
  ({ page, problems } = await newWatchedPage(studio.session));
});

after(async () => {
  await studio?.close();
});

test("the list shows the project, which opens on its overview", async () => {
  await page.goto(host.pageUrl("/projects"));
  await page.getByRole("heading", { level: 1, name: "Projets" }).waitFor(LONG);
  await page.getByText("1 projet(s)", { exact: true }).waitFor(LONG);
  await assertOneLeftEdgeAtEverySize(page);
  await screenshotBothThemes(page, "projects-list");
  await main().getByRole("button", { name: new RegExp(COUPLE) }).click();
  await page.getByRole("heading", { level: 1, name: COUPLE }).waitFor(LONG);
  await main().getByText("2025-06-14 · Nantes · Mariage · Prestige", { exact: true }).waitFor();
  await main().getByText(project.mainFolder, { exact: true }).waitFor();
  await assertNoPathCutAtEverySize(page);
  assert.equal(await tab("Vue d'ensemble").getAttribute("aria-selected"), "true");
  // A shortcut makes the project active before it opens its tool.
  await main().getByRole("button", { name: /Sélection portfolio/ }).click();
  await page.getByRole("heading", { level: 1, name: "Sélecteur de Portfolio" }).waitFor(LONG);
  assert.equal(await page.evaluate(() => localStorage.getItem("zvkd-active-project")), project.id);
  await page.goBack();
  await main().getByText("Projet actif", { exact: true }).waitFor(LONG);
});

test("the media tab imports the rushes folder without changing a byte", async () => {
  const before = contents(rushes);
  await tab("Médias").click();
  await page.waitForURL(/tab=M%C3%A9dias/);
  await main().getByText("Aucun média importé", { exact: true }).waitFor(LONG);
  await importRushes();
  await main().getByText("Scan terminé : 4 fichier(s) trouvés, 4 nouveaux, 0 modifiés, 0 disparus.", { exact: true }).waitFor(LONG);
  assert.equal((await host.dialogsOpened()).at(-1).title, IMPORT_TITLE);
  await main().getByRole("button", { name: "Tous (4)", exact: true }).waitFor();
  for (const label of ["RAW (1)", "Photo (1)", "Vidéo (1)", "Document (1)"]) {
    await main().getByRole("button", { name: label, exact: true }).waitFor();
  }
  assert.deepEqual(contents(rushes), before);
  const files = await host.invoke("list_media_files", { projectId: project.id });
  assert.deepEqual(
    files.map((file) => [file.fileName, file.mediaType, file.missing]),
    [
      ["IMG_0001.jpg", "photo", false],
      ["IMG_0002.CR3", "photo_raw", false],
      ["clip.mp4", "video", false],
      ["notes.txt", "document", false],
    ],
  );
  // The picture shows its thumbnail in the grid.
  await page.waitForFunction(() => Array.from(document.querySelectorAll("main img")).some((image) => image.complete && image.naturalWidth > 0), null, LONG);
});

test("a picture's detail shows its EXIF and its decoded size", async () => {
  await main().getByTitle(/^IMG_0001\.jpg — /).click();
  const panel = page.getByRole("complementary", { name: "Détail" });
  await panel.getByText("X-T5", { exact: true }).waitFor(LONG);
  await panel.getByText("2025-06-14 15:42:07", { exact: true }).waitFor();
  await panel.getByText("640 × 480", { exact: true }).waitFor();
  await panel.getByText("400", { exact: true }).waitFor();
  await assertOneLeftEdgeAtEverySize(page);
  await screenshotBothThemes(page, "project-media");
  await panel.getByRole("button", { name: "Fermer le détail" }).click();
  assert.equal(await panel.count(), 0);
  // A file without EXIF says so.
  await main().getByTitle(/^clip\.mp4 — /).click();
  await page.getByText("Aucune métadonnée EXIF exploitable pour ce fichier.", { exact: true }).waitFor(LONG);
});

test("a file deleted is found missing; a link makes the next scan incomplete", async () => {
  rmSync(join(rushes, "notes.txt"));
  await importRushes();
  await main().getByText("Scan terminé : 3 fichier(s) trouvés, 0 nouveaux, 0 modifiés, 1 disparus.", { exact: true }).waitFor(LONG);
  await main().getByRole("button", { name: "Liste", exact: true }).click();
  await main().getByRole("row").filter({ hasText: "notes.txt" }).getByText("Disparu", { exact: true }).waitFor();

  symlinkSync(join(rushes, "clip.mp4"), join(rushes, "raccourci.mp4"));
  await importRushes();
  await main().getByText("Scan incomplet : 3 fichier(s) trouvés, 0 nouveaux, 0 modifiés, 0 disparus.", { exact: true }).waitFor(LONG);
  await main()
    .getByText("Les disparitions n'ont pas été appliquées car des dossiers ou fichiers n'ont pas pu être vérifiés.", { exact: true })
    .waitFor();
  await main().getByText(`${join(rushes, "raccourci.mp4")} : Lien, jonction ou fichier cloud non pris en charge`, { exact: true }).waitFor();
  await screenshotBothThemes(page, "project-media-incomplete");
});

test("the history lists the scans; a wrong tab opens the overview; an unknown project says so", async () => {
  await tab("Historique").click();
  const rows = main().getByRole("row").filter({ hasText: "media_hub" });
  await rows.first().waitFor(LONG);
  assert.equal(await rows.count(), 3);
  await rows.filter({ hasText: "Partiel" }).first().waitFor();
  await rows.first().getByRole("button", { name: "Consulter" }).click();
  await page.getByRole("region", { name: "Détail de l'opération" }).getByText("Fichiers absents").first().waitFor(LONG);
  await assertNoPathCutAtEverySize(page);

  await page.goto(host.pageUrl(`/projects/${project.id}`).replace("?", "?tab=Bidon&"));
  await main().getByText("Dossier du projet", { exact: true }).waitFor(LONG);
  assert.equal(await tab("Vue d'ensemble").getAttribute("aria-selected"), "true");

  await page.goto(host.pageUrl("/projects/inconnu"));
  await main().getByText("Projet introuvable", { exact: true }).first().waitFor(LONG);
  const unexpected = problems.filter((problem) => !/Projet introuvable|Failed to load resource/.test(problem));
  assert.deepEqual(unexpected, []);
});
