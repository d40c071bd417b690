// The delivery tools through the real front end, served by the test host, in Debian's Chromium: a
// client folder of real JPEG pictures made by ImageMagick is checked against a delivery formula
// and as a gallery before upload, made web-ready under clean names (the files written are read
// back from the disk), and summed up in a Markdown report written twice, never over the first.
// Screenshots of each page, dark and light, at both window sizes, go to the screenshots folder.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assertBelow, assertNoPathCutAtEverySize, assertOneLeftEdgeAtEverySize } from "./layout.mjs";
import { LONG, makePictures, newWatchedPage, openTool, screenshotBothThemes, startStudio, temporaryFolder, toasts, WINDOW_SIZES } from "./support.mjs";

const HD_PICTURES = [
  { name: "IMG_0201.jpg", made: ["-seed", "21", "-size", "1800x1200", "plasma:tomato-steelblue"] },
  { name: "IMG_0202.jpg", made: ["-seed", "22", "-size", "1200x1800", "plasma:gold-seagreen"] },
  { name: "photo mariage.jpg", made: ["-size", "1500x1000", "gradient:navy-orange"] },
];

let studio;
let host;
let page;
let problems;
let delivery;
let hd;

function makeDelivery() {
  delivery = temporaryFolder("zv-delivery-client-");
  hd = join(delivery, "PHOTOS_HD");
  const web = join(delivery, "PHOTOS_WEB");
  mkdirSync(hd);
  mkdirSync(web);
  makePictures(hd, HD_PICTURES);
  execFileSync("convert", [join(hd, "IMG_0201.jpg"), "-resize", "800x", join(web, "IMG_0201.jpg")]);
}

/** The names and bytes of every file of the tree, to show that a tool left it as it was. */
function snapshot(folder) {
  const files = readdirSync(folder, { recursive: true }).sort();
  return files.map((name) => {
    const path = join(folder, name);
    try {
      return [name, readFileSync(path).toString("base64")];
    } catch {
      return [name, "folder"];
    }
  });
}

function pictureSize(path) {
  return execFileSync("identify", ["-format", "%wx%h", path], { encoding: "utf8" });
}

async function chooseFolderThrough(button, folder) {
  await host.answerNextDialog(folder);
  await page.getByRole("button", { name: button }).click();
}

before(async () => {
  studio = await startStudio("delivery", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  makeDelivery();
  ({ page, problems } = await newWatchedPage(studio.session));
  await page.goto(host.pageUrl());
});

after(async () => {
  await studio?.close();
});

test("the delivery checker holds the folder against the formula and the contract size", async () => {
  const before = snapshot(delivery);
  await openTool(page, "Vérificateur de Livraison", "Vérificateur de Livraison Client");
  const formula = page.getByRole("combobox", { name: "Formule de livraison" });
  await formula.locator("option", { hasText: "Galerie photo seule" }).waitFor({ state: "attached", ...LONG });
  await formula.selectOption({ label: "Galerie photo seule" });
  await page.getByRole("spinbutton", { name: "Grand côté (px)" }).fill("1500");
  const check = page.getByRole("button", { name: "Vérifier la livraison" });
  await chooseFolderThrough("Choisir le dossier client…", delivery);
  await page.locator("main").getByText(delivery, { exact: true }).waitFor();
  assert.equal(await check.isDisabled(), true, "one edge alone keeps the check disabled");
  await page.getByRole("spinbutton", { name: "Petit côté (px)" }).fill("1000");
  await check.click();
  await page.getByText("Livraison conforme", { exact: true }).waitFor(LONG);
  const checklist = page.getByRole("listitem").filter({ hasText: "Photos HD" });
  await checklist.getByText("3 fichier(s)", { exact: true }).waitFor();
  await checklist.getByText("Présent", { exact: true }).waitFor();

  // A contract asking more than the pictures give leaves the HD photos unqualified, with why.
  await page.getByRole("spinbutton", { name: "Petit côté (px)" }).fill("1200");
  await check.click();
  await page.getByText("Livraison partiel", { exact: true }).waitFor(LONG);
  await checklist.getByText(`${join(hd, "photo mariage.jpg")} : 1500×1000, contrat minimum 1500×1200`, { exact: true }).waitFor();
  await checklist.getByText("Non qualifié", { exact: true }).waitFor();
  await page.getByText("Ajouter : Photos HD", { exact: false }).waitFor();
  assert.deepEqual(snapshot(delivery), before);
  await assertOneLeftEdgeAtEverySize(page);
  await assertNoPathCutAtEverySize(page);
  await screenshotBothThemes(page, "delivery-check");
});

test("the gallery verifier scores the folder and names the file to clean", async () => {
  const before = snapshot(delivery);
  await openTool(page, "Vérificateur d'Envoi Galerie", "Vérificateur d'Envoi Galerie");
  await chooseFolderThrough("Choisir le dossier galerie…", delivery);
  await page.getByRole("button", { name: "Vérifier la galerie" }).click();
  await page.getByText("Score de préparation", { exact: true }).waitFor(LONG);
  await page.getByText("Prêt à livrer", { exact: true }).waitFor();
  const warnings = page.locator("main").filter({ hasText: "Avertissements — recommandés" });
  await warnings.getByText(join(hd, "photo mariage.jpg"), { exact: true }).waitFor();
  await warnings.getByText("Nom de fichier à nettoyer (espaces ou caractères spéciaux)", { exact: true }).waitFor();
  assert.deepEqual(snapshot(delivery), before);
  await screenshotBothThemes(page, "gallery-check");
});

test("the web optimiser previews the names, then writes reduced JPEGs beside the untouched originals", async () => {
  const before = snapshot(delivery);
  const output = temporaryFolder("zv-delivery-web-");
  await openTool(page, "Optimiseur de Galerie Web", "Optimiseur de Galerie Web");
  await chooseFolderThrough("Source…", hd);
  await chooseFolderThrough("Sortie…", output);
  await page.getByRole("combobox", { name: "Preset web" }).selectOption({ label: "Miniatures (500 px)" });
  await page.getByRole("textbox", { name: "Préfixe SEO" }).fill("Soirée Léa");
  await page.getByRole("button", { name: "Aperçu des noms SEO" }).click();
  await page.getByText("Aperçu — 3 image(s)", { exact: true }).waitFor(LONG);
  for (const name of ["soir-e-l-a-001.jpg", "soir-e-l-a-002.jpg", "soir-e-l-a-003.jpg"]) {
    await page.getByRole("cell", { name, exact: true }).waitFor();
  }
  assert.deepEqual(readdirSync(output), []);

  // A file already there under the second name stays as it is; the run takes the next variant.
  writeFileSync(join(output, "soir-e-l-a-002.jpg"), "déjà livré");
  await page.getByRole("button", { name: "Optimiser" }).click();
  await page.getByText("✓ Optimisation terminée", { exact: true }).waitFor(LONG);
  assert.deepEqual(readdirSync(output).sort(), ["soir-e-l-a-001.jpg", "soir-e-l-a-002-1.jpg", "soir-e-l-a-002.jpg", "soir-e-l-a-003.jpg"]);
  assert.equal(readFileSync(join(output, "soir-e-l-a-002.jpg"), "utf8"), "déjà livré");
  assert.equal(pictureSize(join(output, "soir-e-l-a-001.jpg")), "500x333");
  assert.equal(pictureSize(join(output, "soir-e-l-a-002-1.jpg")), "333x500");
  assert.equal(pictureSize(join(output, "soir-e-l-a-003.jpg")), "500x333");
  assert.deepEqual(snapshot(delivery), before);
  await screenshotBothThemes(page, "web-optimizer");

  // An output inside the source is refused before anything is written.
  await chooseFolderThrough("Sortie…", join(hd, "web"));
  await page.getByRole("button", { name: "Optimiser" }).click();
  await toasts(page).getByText("Erreur", { exact: true }).first().waitFor(LONG);
  assert.equal(await page.getByText("✓ Optimisation terminée", { exact: true }).count(), 0);
  assert.deepEqual(snapshot(delivery), before);
});

test("the gallery report sums the gallery up and writes its Markdown twice, never over the first", async () => {
  const reports = temporaryFolder("zv-delivery-reports-");
  await openTool(page, "Rapport de Galerie", "Rapport de Galerie");
  await chooseFolderThrough("Choisir un dossier…", hd);
  await page.getByRole("button", { name: "Générer le rapport" }).click();
  await page.getByText("photos analysées", { exact: true }).waitFor(LONG);
  await page.getByText("JPG : 3", { exact: true }).waitFor();
  await page.getByText(/^Galerie .+\.$/).first().waitFor();

  for (const written of ["rapport_galerie.md", "rapport_galerie_1.md"]) {
    await host.answerNextDialog(reports);
    await page.getByRole("button", { name: "Exporter en Markdown…" }).click();
    await toasts(page).getByText("Rapport Markdown écrit : " + join(reports, written), { exact: true }).waitFor(LONG);
  }
  assert.deepEqual(readdirSync(reports).sort(), ["rapport_galerie.md", "rapport_galerie_1.md"]);
  const document = readFileSync(join(reports, "rapport_galerie.md"), "utf8");
  assert.match(document, /^# Rapport de galerie\n/);
  assert.match(document, /\nPhotos analysées : \*\*3\*\*\n/);
  assert.match(document, /\n- photo mariage\\\.jpg \(\d+\/100\)\n/);
  assert.equal(readFileSync(join(reports, "rapport_galerie_1.md"), "utf8"), document);
  // The note and the export buttons close the report, after its best pictures.
  const topShots = page.locator("main section").filter({ has: page.getByRole("heading", { name: "Moments forts (mieux notés)", exact: true }) });
  await assertBelow(topShots, page.locator("main footer"));
  await screenshotBothThemes(page, "gallery-report");
  assert.deepEqual(problems, []);
});
