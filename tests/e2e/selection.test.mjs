// The selection tools through the real front end, served by the test host, in Debian's Chromium: a
// wedding project chosen in the header, its photo rushes (real JPEG pictures made by ImageMagick,
// one of them twice) composed into a carousel and exported in the order given, checked against the
// brand profile with a forced choice exported, laid out as an album whose chapters land in numbered
// folders, and retouched versions paired with their originals and exported as composites. Every
// export is read back from the disk. Screenshots of the four pages, dark and light, at both window
// sizes, go to the screenshots folder.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { assertOneLeftEdgeAtEverySize } from "./layout.mjs";
import { createTestProject, LONG, makePictures, newWatchedPage, openProjectPicker, openTool, screenshotBothThemes, startStudio, takeProjectPhotos, temporaryFolder, waitFor, waitForToast, WINDOW_SIZES } from "./support.mjs";

const COUPLE = "Julie & Marc";

const PICTURES = [
  { name: "IMG_0201.jpg", made: ["-seed", "21", "-size", "900x600", "plasma:tomato-steelblue"] },
  { name: "IMG_0202.jpg", made: ["-seed", "22", "-size", "600x900", "plasma:gold-seagreen"] },
  { name: "IMG_0203.jpg", made: ["-size", "900x600", "gradient:#f4e9dc-#fff8ef"] },
  { name: "IMG_0204.jpg", made: ["-size", "600x600", "gradient:navy-black"] },
];
// A second file with the first picture's bytes: an exact duplicate.
const DUPLICATE = "IMG_0201_copie.jpg";
const ALL_FILES = [...PICTURES.map(({ name }) => name), DUPLICATE];

let studio;
let host;
let page;
let problems;
let project;
let rushes;

function makeRushes(folder) {
  makePictures(folder, PICTURES);
  copyFileSync(join(folder, PICTURES[0].name), join(folder, DUPLICATE));
}

async function assertLayoutAndScreenshots(name) {
  await assertOneLeftEdgeAtEverySize(page);
  await screenshotBothThemes(page, name);
}

const same = (file, source) => readFileSync(file).equals(readFileSync(source));

/** The sources of a manifest, in its order. */
function manifestSources(folder, name) {
  return JSON.parse(readFileSync(join(folder, name), "utf8")).map((entry) => entry.source);
}

function pictureSize(file) {
  return execFileSync("identify", ["-format", "%wx%h", file], { encoding: "utf8" });
}

before(async () => {
  studio = await startStudio("selection", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  project = await createTestProject(host, {
    coupleName: COUPLE,
    eventDate: "2025-09-06",
    location: "Lyon",
    hasAlbum: true,
    studioPrefix: "zv-selection-studio-",
  });
  rushes = join(project.mainFolder, "02_RUSHS", "PHOTO");
  makeRushes(rushes);
  ({ page, problems } = await newWatchedPage(studio.session));
});

after(async () => {
  await studio?.close();
});

test("the project is chosen in the header's picker", async () => {
  const { picker, list } = await openProjectPicker(page, host);
  await list.getByRole("option", { name: `${COUPLE} 2025-09-06 · Lyon` }).click();
  await picker.getByText(COUPLE, { exact: true }).waitFor();
});

test("the carousel is composed, reordered and exported in the order shown", async () => {
  await openTool(page, "Carrousels Instagram", "Créateur de Carrousels Instagram");
  await takeProjectPhotos(page, rushes);
  await page.getByText("Brouillon enregistré", { exact: true }).waitFor(LONG);
  await page.getByRole("button", { name: "Composer le carrousel" }).click();
  const badge = page.getByText(`${ALL_FILES.length}/10`, { exact: true });
  await badge.waitFor(LONG);
  const prefix = page.getByRole("textbox", { name: "Préfixe des fichiers du carrousel" });
  await prefix.fill(COUPLE);

  const first = temporaryFolder("zv-selection-carousel-");
  await host.answerNextDialog(first);
  await page.getByRole("button", { name: "Exporter le carrousel…" }).click();
  await waitForToast(page, "Export terminé", `${ALL_FILES.length} fichier(s) exporté(s), 0 échec(s). Destination : ${first}`);
  const composed = manifestSources(first, "carrousel.json");

  // The first slide moved one place right, the carousel goes to the project in its new order.
  await page.getByRole("button", { name: "Déplacer Photo impact vers la droite" }).click();
  await page.getByRole("button", { name: "Déplacer Émotion couple vers la gauche" }).waitFor();
  const instagram = join(project.mainFolder, "04_SELECTIONS", "INSTAGRAM");
  await page.getByRole("button", { name: "Vers le projet" }).click();
  await waitForToast(page, "Export terminé", `${ALL_FILES.length} fichier(s) exporté(s), 0 échec(s). Destination : ${instagram}`);
  const reordered = manifestSources(instagram, "carrousel.json");
  assert.deepEqual(reordered, [composed[1], composed[0], ...composed.slice(2)]);
  const names = ALL_FILES.map((_, index) => `julie-marc-0${index + 1}.jpg`);
  assert.deepEqual(readdirSync(instagram).sort(), [...names, "carrousel.json"].sort());
  names.forEach((name, index) => assert.ok(same(join(instagram, name), reordered[index]), name));

  await assertLayoutAndScreenshots("carousel");
});

test("the brand check splits by the threshold, takes a forced picture and exports the brand", async () => {
  await openTool(page, "Cohérence de Marque", "Analyseur de Cohérence de Marque");
  await page.getByRole("button", { name: "Élégant & désaturé" }).click();
  await takeProjectPhotos(page, rushes);
  await page.getByRole("button", { name: "Analyser la cohérence" }).click();
  await page.getByText(/^\d+ dans la marque$/).waitFor(LONG);
  // At the top of the scale no picture keeps the brand; one is brought in by hand.
  await page.getByRole("slider", { name: "Seuil dans la marque" }).fill("95");
  await page.getByText("0 dans la marque", { exact: true }).waitFor();
  await page.getByText(`${ALL_FILES.length} hors positionnement`, { exact: true }).waitFor();
  await page.getByRole("button", { name: "Inclure IMG_0203.jpg" }).click();
  await page.getByText("1 dans la marque", { exact: true }).waitFor();

  const destination = temporaryFolder("zv-selection-brand-");
  await host.answerNextDialog(destination);
  await page.getByRole("button", { name: "Exporter les « marque »…" }).click();
  await waitForToast(page, "Export terminé", `1 fichier(s) exporté(s), 0 échec(s). Destination : ${destination}`);
  assert.deepEqual(readdirSync(destination).sort(), ["IMG_0203.jpg", "selection.json"]);
  assert.ok(same(join(destination, "IMG_0203.jpg"), join(rushes, "IMG_0203.jpg")));
  const dialogs = await host.dialogsOpened();
  assert.equal(dialogs.at(-1).title, "Exporter les photos « dans la marque »");

  await assertLayoutAndScreenshots("brand");
});

test("the album leaves out the duplicate, fills its chapters and exports them as numbered folders", async () => {
  await openTool(page, "Sélecteur d'Album", "Sélecteur Intelligent d'Album");
  await takeProjectPhotos(page, rushes);
  await page.getByText("Brouillon enregistré", { exact: true }).waitFor(LONG);
  await page.getByRole("button", { name: "Préparer l'album" }).click();
  await page.getByText(`Réservoir — ${PICTURES.length} photo(s) disponibles`, { exact: true }).waitFor(LONG);
  await page.getByRole("button", { name: "Remplissage auto" }).click();
  await page.getByText("Réservoir — 0 photo(s) disponibles", { exact: true }).waitFor();
  await page.getByText(`${PICTURES.length} photos`, { exact: true }).waitFor();
  // One picture is taken back out of the first chapter and put into the second.
  await page.getByRole("button", { name: "activer" }).first().click();
  const firstOfChapter = page.getByRole("button", { name: /— retirer$/ }).first();
  await firstOfChapter.click();
  await page.getByRole("button", { name: /— ajouter à « Cérémonie »$/ }).click();
  await page.getByText("1/8", { exact: true }).waitFor();

  const client = join(project.mainFolder, "04_SELECTIONS", "CLIENT");
  await page.getByRole("button", { name: "Vers le projet" }).click();
  await waitForToast(page, "Export terminé", `${PICTURES.length} fichier(s) exporté(s), 0 échec(s). Destination : ${client}`);
  assert.deepEqual(readdirSync(client).sort(), ["01_PR_PARATIFS", "02_C_R_MONIE"]);
  assert.deepEqual(readdirSync(join(client, "01_PR_PARATIFS")).sort(), ["001.jpg", "002.jpg", "003.jpg"]);
  assert.deepEqual(readdirSync(join(client, "02_C_R_MONIE")), ["001.jpg"]);
  const exported = [
    ...["001.jpg", "002.jpg", "003.jpg"].map((name) => join(client, "01_PR_PARATIFS", name)),
    join(client, "02_C_R_MONIE", "001.jpg"),
  ];
  const originals = PICTURES.map(({ name }) => join(rushes, name));
  for (const original of originals) {
    assert.equal(exported.filter((file) => same(file, original)).length, 1, original);
  }

  await assertLayoutAndScreenshots("album");
});

test("the originals are paired with their retouched versions and every pair is exported as a composite", async () => {
  const originals = temporaryFolder("zv-selection-avant-");
  const retouched = temporaryFolder("zv-selection-apres-");
  for (const { name } of PICTURES.slice(0, 2)) copyFileSync(join(rushes, name), join(originals, name));
  execFileSync("convert", [join(rushes, "IMG_0201.jpg"), "-modulate", "110,130", join(retouched, "img_0201.JPG")]);
  execFileSync("convert", [join(rushes, "IMG_0202.jpg"), "-modulate", "105,80", join(retouched, "IMG_0202.jpg")]);
  copyFileSync(join(rushes, "IMG_0204.jpg"), join(retouched, "IMG_0204.jpg"));

  await openTool(page, "Générateur Avant / Après", "Générateur Avant / Après");
  await host.answerNextDialog(originals);
  await page.getByRole("button", { name: "Avant…" }).click();
  await host.answerNextDialog(retouched);
  await page.getByRole("button", { name: "Après…" }).click();
  const afterField = page.getByRole("textbox", { name: "Dossier des photos après retouche" });
  await waitFor(async () => (await afterField.inputValue()) === retouched, "the retouched folder to be shown");
  await page.getByRole("button", { name: "Associer les paires" }).click();
  await page.getByText("2 paire(s)", { exact: true }).waitFor(LONG);
  await page.getByText("1 orpheline(s)", { exact: true }).waitFor();
  await page.getByText("sans original", { exact: true }).waitFor();
  await page.getByText("Aperçu — img_0201", { exact: true }).waitFor();
  const composite = page.getByRole("img", { name: "Comparatif img_0201" });
  await composite.waitFor(LONG);
  assert.ok((await composite.getAttribute("src")).startsWith("data:image/jpeg;base64,"));

  await page.getByRole("combobox", { name: "Format du comparatif" }).selectOption("story");
  await page.getByRole("img", { name: "Comparatif img_0201" }).waitFor(LONG);
  const destination = join(temporaryFolder("zv-selection-comparatifs-"), "instagram", "stories");
  await host.answerNextDialog(destination);
  await page.getByRole("button", { name: "Exporter 2 comparatif(s)" }).click();
  await waitForToast(page, "Export terminé", `2 fichier(s) exporté(s), 0 échec(s). Destination : ${destination}`);
  assert.deepEqual(readdirSync(destination).sort(), ["avant-apres-img_0201.jpg", "avant-apres-img_0202.jpg"]);
  for (const name of readdirSync(destination)) assert.equal(pictureSize(join(destination, name)), "1080x1920", name);
  // The originals are untouched.
  assert.ok(same(join(originals, "IMG_0201.jpg"), join(rushes, "IMG_0201.jpg")));

  await assertLayoutAndScreenshots("before-after");
  assert.deepEqual(problems, []);
});
