// The picture tools through the real front end, served by the test host, in Debian's Chromium: a
// wedding project chosen in the header, its photo rushes (real JPEG pictures made by ImageMagick,
// one blurred, one cut short) scored on the portfolio page, rated, selected and exported, then
// ranked on the hero page with the calm third framed and exported to the project (its toast's path
// wrapped after a separator), and the operations centre listing the work.
// Both pages keep the one left edge of the shell at both window sizes; screenshots of both, dark
// and light, at both window sizes, go to the screenshots folder.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assertOneLeftEdgeAtEverySize, assertPathWrapsAtSeparators, assertPathWrapsAtSeparatorsAtEverySize, assertRowsLevelAtEverySize } from "./layout.mjs";
import { createTestProject, LONG, makePictures, newWatchedPage, openProjectPicker, openTool, screenshotBothThemes, startStudio, takeProjectPhotos, temporaryFolder, toasts, waitFor, waitForToast, WINDOW_SIZES } from "./support.mjs";

const COUPLE = "Léa & Hugo";
const PROJECT_NAME = "MARIAGE_LÉA_HUGO_2025";
const JPEG_ADDRESS = "data:image/jpeg;base64,";

// Sharp textures, one of them blurred, a calm sky over a busy ground, and a small plain gradient.
const PICTURES = [
  { name: "IMG_0101.jpg", made: ["-seed", "11", "-size", "1600x1067", "plasma:tomato-steelblue"] },
  { name: "IMG_0102.jpg", made: ["-seed", "12", "-size", "1067x1600", "plasma:gold-seagreen"] },
  {
    name: "IMG_0103.jpg",
    made: ["(", "-size", "1600x356", "gradient:#9cc3e6-#dcebf7", ")", "(", "-seed", "13", "-size", "1600x711",
      "plasma:darkgreen-sienna", ")", "-append"],
  },
  { name: "IMG_0104.jpg", made: ["IMG_0101.jpg", "-blur", "0x10"] },
  { name: "IMG_0105.jpg", made: ["-size", "800x533", "gradient:navy-orange"] },
];
const TRUNCATED = "IMG_0106.jpg";

let studio;
let host;
let page;
let problems;
let project;
let rushes;

/** The pictures written by ImageMagick into the folder, and a copy of the first cut to 40 %. */
function makeRushes(folder) {
  makePictures(folder, PICTURES);
  const whole = readFileSync(join(folder, PICTURES[0].name));
  writeFileSync(join(folder, TRUNCATED), whole.subarray(0, Math.floor(whole.length * 0.4)));
}

/** The preview of a picture: a button whose tooltip is the picture's path; a click selects it. */
const preview = (name) => page.getByTitle(join(rushes, name), { exact: true });

/** The card of a picture: the parent of its preview. */
const card = (name) => preview(name).locator("xpath=..");

/** The preview buttons of the grid, in the order shown. */
const previews = () => page.locator(`main button[title^="${rushes}/"]`);

/** The cards of the grid: the parents of their previews. */
const cards = () => previews().locator("xpath=..");

/** The analysed folder's path, wrapped at its separators, with one row of cards at one height. */
async function assertFolderAndGridLaidOut() {
  await assertPathWrapsAtSeparatorsAtEverySize(page.locator("main").getByTitle(rushes, { exact: true }));
  await assertRowsLevelAtEverySize(cards());
}

/** Waits until every shown card holds its real preview: a decoded JPEG given as a data address. */
async function waitForThumbnails(count) {
  await page.waitForFunction(
    ([prefix, expected]) => {
      const images = Array.from(document.querySelectorAll("main button[aria-pressed] img"));
      return images.length === expected && images.every((image) => image.src.startsWith(prefix) && image.complete && image.naturalWidth > 0);
    },
    [JPEG_ADDRESS, count],
    LONG,
  );
}

/** The score badge of each preview, read from its text with the pattern, in grid order. */
async function badgeScores(pattern) {
  const texts = await previews().allInnerTexts();
  return texts.map((text) => Number(pattern.exec(text)?.[1]));
}

function assertDescending(scores) {
  assert.ok(scores.every((score) => Number.isInteger(score)), `scores shown: ${scores}`);
  assert.deepEqual(scores, [...scores].sort((a, b) => b - a));
}

/** The sharpness of a picture, from its card's line "N … · E … · R … · size". */
async function sharpness(name) {
  const line = await card(name).getByText(/^N \d+ · E \d+ · R \d+ · /).innerText();
  return Number(/^N (\d+)/.exec(line)[1]);
}

async function selectPictures(names) {
  for (const name of names) {
    await preview(name).click();
    await card(name).getByText("✓", { exact: true }).waitFor();
  }
  await page.getByText(`${names.length} sélectionnée(s)`, { exact: true }).waitFor();
}

/** The folder holds exactly the pictures, byte for byte, and the manifest listing them in order. */
function assertExported(folder, names) {
  assert.deepEqual(readdirSync(folder).sort(), [...names, "selection.json"].sort());
  for (const name of names) assert.ok(readFileSync(join(folder, name)).equals(readFileSync(join(rushes, name))), name);
  const manifest = JSON.parse(readFileSync(join(folder, "selection.json"), "utf8"));
  assert.deepEqual(
    manifest.map((entry) => entry.source),
    names.map((name) => join(rushes, name)),
  );
}

async function analysePortfolio() {
  await page.getByRole("button", { name: "Analyser les photos" }).click();
  await page.getByText(`${PICTURES.length} / ${PICTURES.length} photo(s) affichée(s).`, { exact: false }).waitFor(LONG);
  await waitForThumbnails(PICTURES.length);
}

before(async () => {
  studio = await startStudio("pictures", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  project = await createTestProject(host, { coupleName: COUPLE, eventDate: "2025-06-14", location: "Annecy", studioPrefix: "zv-pictures-studio-" });
  rushes = join(project.mainFolder, "02_RUSHS", "PHOTO");
  makeRushes(rushes);
  ({ page, problems } = await newWatchedPage(studio.session));
});

after(async () => {
  await studio?.close();
});

test("the project is chosen in the header's picker", async () => {
  const { picker, list } = await openProjectPicker(page, host);
  assert.equal(await list.getByRole("option", { name: "Aucun projet (dossiers libres)" }).getAttribute("aria-selected"), "true");
  await list.getByRole("option", { name: `${COUPLE} 2025-06-14 · Annecy` }).click();
  await picker.getByText(COUPLE, { exact: true }).waitFor();
  assert.equal(await list.count(), 0);
  assert.equal(await page.evaluate(() => localStorage.getItem("zvkd-active-project")), project.id);
});

test("a picture cut short stops the portfolio analysis, naming the picture", async () => {
  await openTool(page, "Sélecteur de Portfolio");
  await takeProjectPhotos(page, rushes);
  await page.getByRole("button", { name: "Analyser les photos" }).click();
  await waitForToast(page, "Erreur", `Analyse impossible : ${join(rushes, TRUNCATED)}`);
  await page.getByRole("button", { name: "Analyser les photos" }).waitFor();
  assert.equal(await previews().count(), 0);
  // Out of the rushes, so that the rest of the walk works on pictures that decode.
  renameSync(join(rushes, TRUNCATED), join(temporaryFolder("zv-pictures-aside-"), TRUNCATED));
});

test("the portfolio scores, rates, selects and exports the project's pictures", async () => {
  await analysePortfolio();
  assertDescending(await badgeScores(/^(\d+)/m));
  // The blurred copy of a picture is less sharp than the picture itself.
  assert.ok((await sharpness("IMG_0104.jpg")) < (await sharpness("IMG_0101.jpg")));

  // A star given is stored by the core and is there again after a reload.
  const stars = (name) => page.getByRole("group", { name: new RegExp(`^Note de ${name.replace(".", "\\.")} : `) });
  await stars("IMG_0102.jpg").getByRole("button", { name: "Noter 4 étoiles" }).click();
  assert.equal(await stars("IMG_0102.jpg").getAttribute("aria-label"), "Note de IMG_0102.jpg : 4 sur 5");
  const path = join(rushes, "IMG_0102.jpg");
  await waitFor(async () => (await host.invoke("list_media_ratings"))[path] === 4, "the rating to be stored");
  // The page's state lives in memory: after a reload the stars come from the core alone.
  await page.reload();
  await takeProjectPhotos(page, rushes);
  await analysePortfolio();
  await page.getByRole("group", { name: "Note de IMG_0102.jpg : 4 sur 5" }).waitFor(LONG);
  assert.equal(await stars("IMG_0102.jpg").getByRole("button", { name: "Noter 4 étoiles" }).getAttribute("aria-pressed"), "true");

  const chosen = ["IMG_0103.jpg", "IMG_0101.jpg"];
  await selectPictures(chosen);
  const destination = temporaryFolder("zv-pictures-export-");
  await host.answerNextDialog(destination);
  await page.getByRole("button", { name: "Exporter la sélection…" }).click();
  await waitForToast(page, "Export terminé", `2 fichier(s) exporté(s), 0 échec(s). Destination : ${destination}`);
  assertExported(destination, chosen);
  const dialogs = await host.dialogsOpened();
  assert.equal(dialogs.at(-1).title, "Dossier d'export de la sélection");
  // The selection remains after an export.
  await page.getByText("2 sélectionnée(s)", { exact: true }).waitFor();

  await assertOneLeftEdgeAtEverySize(page);
  await assertFolderAndGridLaidOut();
  await screenshotBothThemes(page, "portfolio");

  // The tool bar's controls carry their captions as names. Sorted by stars, the only rated picture
  // comes first; raised, the minimum hides the weaker pictures and "Top 10" takes only those shown.
  const sort = page.getByRole("combobox", { name: "Tri", exact: true });
  await sort.selectOption({ label: "Mes étoiles" });
  await page.waitForFunction(
    (first) => document.querySelector("main button[aria-pressed][title]")?.getAttribute("title") === first,
    join(rushes, "IMG_0102.jpg"),
  );
  await sort.selectOption({ label: "Score technique" });
  const scores = await badgeScores(/^(\d+)/m);
  const passing = scores.filter((score) => score >= 60).length;
  await page.getByRole("slider", { name: "Score min", exact: true }).fill("60");
  await page.getByText(`${passing} / ${PICTURES.length} photo(s) affichée(s).`, { exact: false }).waitFor();
  assert.equal(await previews().count(), passing);
  await page.getByRole("button", { name: "Top 10", exact: true }).click();
  await page.getByText(`${passing} sélectionnée(s)`, { exact: true }).waitFor();
  assert.deepEqual(
    await previews().evaluateAll((buttons) => buttons.map((button) => button.getAttribute("aria-pressed"))),
    Array(passing).fill("true"),
  );
});

test("the hero finder ranks the pictures, frames the calm third and exports to the project", async () => {
  await openTool(page, "Détecteur de Photo Héro");
  await takeProjectPhotos(page, rushes);
  await page.getByRole("button", { name: "Détecter les héros" }).click();
  await page.getByText(`${PICTURES.length} image(s) analysée(s), triées par potentiel héro.`, { exact: true }).waitFor(LONG);
  await waitForThumbnails(PICTURES.length);
  assertDescending(await badgeScores(/Héro (\d+)/));

  // Every card tells its text space; a frame is drawn exactly where a zone is named.
  for (const { name } of PICTURES) {
    const line = await card(name).getByText(/^Espace texte : /).innerText();
    assert.match(line, /^Espace texte : \d{1,3}\/100( \(.+\))?$/);
    const frames = card(name).locator("button span.border-dashed");
    assert.equal(await frames.count(), line.includes("(") ? 1 : 0, `${name}: ${line}`);
  }
  // The calm sky of this picture is its top third: the frame covers the top third of the preview.
  assert.match(await card("IMG_0103.jpg").getByText(/^Espace texte : /).innerText(), /\(haut\)$/);
  const box = await preview("IMG_0103.jpg").boundingBox();
  const frame = await card("IMG_0103.jpg").locator("button span.border-dashed").boundingBox();
  assert.ok(Math.abs(frame.y - box.y) <= 2 && Math.abs(frame.width - box.width) <= 2, JSON.stringify({ frame, box }));
  assert.ok(Math.abs(frame.height - box.height / 3) <= 2, JSON.stringify({ frame, box }));

  const chosen = ["IMG_0102.jpg", "IMG_0103.jpg"];
  await selectPictures(chosen);
  const portfolio = join(project.mainFolder, "04_SELECTIONS", "PORTFOLIO");
  await page.getByRole("button", { name: "Vers le projet" }).click();
  const exported = `2 fichier(s) exporté(s), 0 échec(s). Destination : ${portfolio}`;
  await waitForToast(page, "Export terminé", exported);
  // The project's deep path takes more than one line of the toast, each ending after a separator.
  await assertPathWrapsAtSeparators(toasts(page).getByText(exported, { exact: true }).first());
  assertExported(portfolio, chosen);

  await assertOneLeftEdgeAtEverySize(page);
  await assertFolderAndGridLaidOut();
  await screenshotBothThemes(page, "hero");
});

test("the operations centre lists the project's analyses and exports", async () => {
  const centre = page.getByRole("region", { name: "Centre des opérations" });
  await centre.getByRole("button", { name: /^Opérations · aucune en cours/ }).click();
  for (const label of ["Analyse portfolio", "Sélection photo", "Export sélection"]) {
    const finished = centre.getByRole("listitem").filter({ hasText: `${label} · ${PROJECT_NAME}` }).filter({ hasText: "Terminé" });
    await finished.first().waitFor(LONG);
  }
  await centre.getByRole("button", { name: /^Opérations/ }).click();

  // Every launch carried the active project; the analysis that met the cut picture failed with it.
  const operations = await host.invoke("list_managed_operations", { limit: 100 });
  const summary = operations.map(({ command, status, projectId }) => ({ command, status, projectId })).reverse();
  const ofProject = (command, status) => ({ command, status, projectId: project.id });
  assert.deepEqual(summary, [
    ofProject("score_portfolio", "error"),
    ofProject("score_portfolio", "done"),
    ofProject("score_portfolio", "done"),
    ofProject("export_selection", "done"),
    ofProject("find_hero_shots", "done"),
    ofProject("export_selection", "done"),
  ]);
  assert.equal(operations.at(-1).errorMessage, `Analyse impossible : ${join(rushes, TRUNCATED)}`);
  assert.deepEqual(problems, []);
});
