// The RAW preview extractor and the coverage checker through the real front end, served by the test
// host, in Debian's Chromium. RAW-like files (a TIFF structure with JPEG previews made by ImageMagick:
// one file with a thumbnail and a large preview, one whose only preview lies past the first 12 MiB,
// one whose preview does not decode) are scanned and their previews written out, byte for byte,
// beside a preview name already taken; then a wedding day of photos whose capture times exiftool
// writes is read as phases and holes, and its checklist of moments is confirmed by hand. Both pages
// keep the one left edge of the shell; screenshots of both, dark and light, at both window sizes.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assertNoPathCutAtEverySize, assertOneLeftEdgeAtEverySize } from "./layout.mjs";
import { LONG, newWatchedPage, openTool, screenshotBothThemes, startStudio, temporaryFolder, waitForToast, WINDOW_SIZES } from "./support.mjs";

const MIB = 1024 * 1024;
const JPEG_ADDRESS = "data:image/jpeg;base64,";
const NO_PREVIEW = "Aucun aperçu trouvé dans les 12 premiers Mio.";
const DEST_REFUSED =
  "Destination refusée : elle correspond au dossier source (ou lui est imbriquée). Choisissez un autre emplacement.";

let studio;
let host;
let page;
let problems;
let rawFolder;
let previews;

/** A JPEG made by ImageMagick, as its bytes. */
function jpeg(folder, name, size, seed) {
  execFileSync("convert", ["-seed", String(seed), "-size", size, "plasma:tomato-steelblue", "-quality", "90", name], {
    cwd: folder,
  });
  return readFileSync(join(folder, name));
}

/** "II*\0" and a first directory offset, filler without a single FF byte, the streams at their offsets. */
function rawLike(streams, size) {
  const end = Math.max(size, ...streams.map(({ offset, bytes }) => offset + bytes.length));
  const file = Buffer.alloc(end);
  for (let i = 0; i < end; i += 1) file[i] = (i * 7) % 0x7f;
  Buffer.from([0x49, 0x49, 42, 0, 8, 0, 0, 0]).copy(file, 0);
  for (const { offset, bytes } of streams) bytes.copy(file, offset);
  return file;
}

/** Markers that pass for a JPEG stream, with a quantisation table that no decoder accepts. */
function undecodableStream(length) {
  const stream = Buffer.alloc(length);
  Buffer.from([0xff, 0xd8, 0xff, 0xdb, 0x00, 0x04, 0x00, 0x00, 0xff, 0xda, 0x00, 0x02]).copy(stream, 0);
  stream[length - 2] = 0xff;
  stream[length - 1] = 0xd9;
  return stream;
}

function makeRawFiles(folder) {
  const work = temporaryFolder("zv-raw-jpeg-");
  const thumbnail = jpeg(work, "thumb.jpg", "320x213", 21);
  const large = jpeg(work, "large.jpg", "1600x1067", 22);
  const screen = jpeg(work, "screen.jpg", "640x427", 23);
  writeFileSync(join(folder, "IMG_0001.CR2"), rawLike([{ offset: 4096, bytes: thumbnail }, { offset: 200_000, bytes: large }], 3 * MIB));
  mkdirSync(join(folder, "B"), { recursive: true });
  writeFileSync(join(folder, "B", "IMG_0002.nef"), rawLike([{ offset: 8192, bytes: screen }], MIB));
  writeFileSync(join(folder, "IMG_0003.ARW"), rawLike([{ offset: 13 * MIB, bytes: screen }], 14 * MIB));
  writeFileSync(join(folder, "IMG_0004.DNG"), rawLike([{ offset: 4096, bytes: undecodableStream(6000) }], MIB));
  writeFileSync(join(folder, "notes.txt"), "pas un RAW");
  return { large, screen };
}

// The wedding day: capture times written by exiftool; one picture carries none.
const DAY = [
  { name: "robe_01.jpg", at: "2025:06:14 09:30:00" },
  { name: "IMG_Bouquet-Mariés.jpg", at: "2025:06:14 09:45:00" },
  { name: "ceremonie_02.jpg", at: "2025:06:14 11:10:00" },
  { name: "DSC_0104.jpg", at: "2025:06:14 11:30:00" },
  { name: "soiree_danse.jpg", at: "2025:06:14 21:00:00" },
  { name: "sans_date.jpg", at: null },
];

function makeWeddingDay(folder) {
  DAY.forEach(({ name, at }, index) => {
    execFileSync("convert", ["-size", "400x267", `gradient:navy-${index % 2 === 0 ? "orange" : "gold"}`, "-quality", "85", name], {
      cwd: folder,
    });
    if (at !== null) execFileSync("exiftool", ["-q", "-overwrite_original", `-DateTimeOriginal=${at}`, name], { cwd: folder });
  });
}

const badge = (text) => page.locator("main").getByText(text, { exact: true });

before(async () => {
  studio = await startStudio("raw-coverage", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  rawFolder = temporaryFolder("zv-raw-card-");
  previews = makeRawFiles(rawFolder);
  ({ page, problems } = await newWatchedPage(studio.session));
  await page.goto(host.pageUrl());
});

after(async () => {
  await studio?.close();
});

test("the RAW files of a folder are listed with what each preview search found", async () => {
  await openTool(page, "Extracteur d'Aperçus RAW", "Extracteur d'Aperçus RAW");
  await host.answerNextDialog(rawFolder);
  await page.getByRole("button", { name: "Choisir un dossier RAW…" }).click();
  await badge("2 avec aperçu").waitFor(LONG);
  await badge("1 erreurs de lecture ou décodage").waitFor();
  await badge("1 sans aperçu trouvé dans les 12 premiers Mio").waitFor();
  assert.equal((await host.dialogsOpened()).at(-1).title, "Dossier de fichiers RAW");

  const names = await page.locator("main figcaption span[title]").allInnerTexts();
  assert.deepEqual(names.sort(), ["IMG_0001.CR2", "IMG_0002.nef", "IMG_0003.ARW", "IMG_0004.DNG"]);
  const cardOf = (name) => page.locator("main figure").filter({ has: page.getByText(name, { exact: true }) });
  await cardOf("IMG_0003.ARW").getByText(NO_PREVIEW, { exact: true }).waitFor();
  await cardOf("IMG_0004.DNG").getByText(/^Aperçus JPEG détectés mais non qualifiés : /).waitFor();
  // The two files with a preview show it, through the thumbnail of their RAW file.
  await page.waitForFunction(
    (prefix) => {
      const images = Array.from(document.querySelectorAll("main figure img"));
      return images.length === 2 && images.every((image) => image.src.startsWith(prefix) && image.complete && image.naturalWidth > 0);
    },
    JPEG_ADDRESS,
    LONG,
  );
});

test("the previews are written out byte for byte, never inside the RAW folder nor over a file", async () => {
  const extract = page.getByRole("button", { name: "Extraire 2 aperçu(s)" });

  // Inside the RAW folder: refused by the core, nothing written.
  await host.answerNextDialog(join(rawFolder, "B"));
  await extract.click();
  await waitForToast(page, "Erreur", DEST_REFUSED);
  assert.deepEqual(readdirSync(join(rawFolder, "B")), ["IMG_0002.nef"]);

  // A cancelled dialog starts nothing.
  const before = (await host.invoke("list_managed_operations", { limit: 100 })).length;
  await host.answerNextDialog(null);
  await extract.click();
  await extract.waitFor();
  assert.equal((await host.invoke("list_managed_operations", { limit: 100 })).length, before);

  const out = temporaryFolder("zv-raw-out-");
  writeFileSync(join(out, "IMG_0001.jpg"), "déjà là");
  await host.answerNextDialog(out);
  await extract.click();
  await page.getByRole("heading", { name: "! Extraction partielle" }).waitFor(LONG);
  await badge("2 extraits").waitFor();
  await badge("1 échecs").waitFor();
  await page.getByText(/IMG_0004\.DNG : Aperçus JPEG détectés mais non qualifiés : /).waitFor();
  assert.equal((await host.dialogsOpened()).at(-1).title, "Dossier de sortie des aperçus (≠ source)");

  assert.deepEqual(readdirSync(out).sort(), ["IMG_0001.jpg", "IMG_0001_1.jpg", "IMG_0002.jpg"]);
  assert.equal(readFileSync(join(out, "IMG_0001.jpg"), "utf8"), "déjà là");
  assert.ok(readFileSync(join(out, "IMG_0001_1.jpg")).equals(previews.large), "the largest preview, verbatim");
  assert.ok(readFileSync(join(out, "IMG_0002.jpg")).equals(previews.screen));

  await assertOneLeftEdgeAtEverySize(page);
  await assertNoPathCutAtEverySize(page);
  await screenshotBothThemes(page, "raw-previews");
});

test("the coverage checker reads the day's phases and holes and keeps the checklist by hand", async () => {
  const day = temporaryFolder("zv-coverage-day-");
  makeWeddingDay(day);
  await openTool(page, "Couverture Mariage", "Vérificateur de Couverture Mariage");
  await host.answerNextDialog(day);
  await page.getByRole("button", { name: "Choisir le dossier photos…" }).click();
  await page.getByText("Chronologie détectée (horodatage EXIF)", { exact: true }).waitFor(LONG);
  assert.equal((await host.dialogsOpened()).at(-1).title, "Dossier des photos du mariage");
  await page.locator("main").getByText(`${day} · 6 photo(s)`, { exact: true }).waitFor();

  for (const text of ["3 phase(s)", "09:30 → 21:00 (11h30)", "5 datée(s)", "1 sans date EXIF", "2 trou(s) de couverture"]) {
    await badge(text).waitFor();
  }
  const phases = page.getByRole("textbox", { name: /^Libellé de la phase de / });
  assert.deepEqual(await phases.evaluateAll((fields) => fields.map((field) => field.value)), [
    "Préparatifs",
    "Cérémonie",
    "Soirée",
  ]);
  await page.getByText("09:45 → 11:10 — 1h25 sans photo (Préparatifs → Cérémonie)", { exact: true }).waitFor();
  await page.getByText("11:30 → 21:00 — 9h30 sans photo (Cérémonie → Soirée)", { exact: true }).waitFor();
  await page.getByRole("textbox", { name: "Libellé de la phase de 11:10" }).fill("Mairie et église");
  assert.equal(await page.getByRole("textbox", { name: "Libellé de la phase de 11:10" }).inputValue(), "Mairie et église");

  // Suggested from the file names; nothing is confirmed yet.
  await page.getByText("Couverture : 0%", { exact: true }).waitFor();
  const status = (label, shown) => page.getByRole("button", { name: `${label} : statut ${shown}. Changer le statut.` });
  await status("Bouquet", "À vérifier").click();
  await status("Bouquet", "Détecté").waitFor();
  await page.getByText("Couverture : 7%", { exact: true }).waitFor();
  await status("Gâteau", "Manquant").click();
  await status("Gâteau", "Non pertinent").waitFor();
  await page.getByText("Couverture : 8%", { exact: true }).waitFor();
  await page.locator('main img[alt="IMG_Bouquet-Mariés.jpg"]').first().waitFor(LONG);

  await page.getByRole("button", { name: "+ Moment" }).click();
  await page.getByText("Moment 15", { exact: true }).waitFor();
  await page.getByRole("button", { name: "Retirer le moment « Moment 15 »" }).click();
  assert.equal(await page.getByText("Moment 15", { exact: true }).count(), 0);

  await assertOneLeftEdgeAtEverySize(page);
  await screenshotBothThemes(page, "coverage");
});

test("the runs were managed operations that left the RAW files as they were", async () => {
  const operations = await host.invoke("list_managed_operations", { limit: 100 });
  const summary = operations.map(({ command, status }) => ({ command, status })).reverse();
  assert.deepEqual(summary, [
    { command: "scan_raw_previews", status: "partial" },
    { command: "extract_raw_previews", status: "error" },
    { command: "extract_raw_previews", status: "partial" },
    { command: "list_folder_images", status: "done" },
    { command: "analyze_coverage", status: "done" },
  ]);
  assert.deepEqual(readdirSync(rawFolder).sort(), ["B", "IMG_0001.CR2", "IMG_0003.ARW", "IMG_0004.DNG", "notes.txt"]);
  assert.deepEqual(problems, []);
});
