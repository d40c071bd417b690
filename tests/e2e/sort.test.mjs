// The media sorter and the duplicate finder through the real front end, served by the test host,
// in Debian's Chromium: mixed rushes simulated then moved into their sort folders (two photos of
// the same name, one renamed), then a folder's duplicate copies analysed, set aside in a quarantine
// session and restored from its journal; every step checked on the disk, byte for byte. Screenshots
// of both pages, dark and light, at both window sizes.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { assertNoPathCutAtEverySize, assertOneLeftEdge } from "./layout.mjs";
import { LONG, newWatchedPage, screenshotBothThemes, startStudio, temporaryFolder, WINDOW_SIZES } from "./support.mjs";

const RUSHES = {
  "A/IMG_0001.JPG": "photo de la carte A",
  "B/IMG_0001.JPG": "photo de la carte B",
  "B/clip.MP4": "séquence vidéo",
  "DJI_0042.DNG": "raw du drone",
  "notes.txt": "notes du jour",
};
const SORTED = {
  "PHOTOS_JPG/IMG_0001.JPG": "photo de la carte A",
  "PHOTOS_JPG/IMG_0001_1.JPG": "photo de la carte B",
  "VIDEOS/clip.MP4": "séquence vidéo",
  "DRONE/DJI_0042.DNG": "raw du drone",
  "DOCUMENTS/notes.txt": "notes du jour",
};
const ANALYSED = {
  "mariage/a.jpg": "même photo",
  "mariage/copie/a.jpg": "même photo",
  "mariage/clip.mov": "même séquence",
  "mariage/copie/clip.mov": "même séquence",
  "mariage/unique.txt": "seul de son contenu",
};

let studio;
let host;
let page;
let problems;

function writeTree(root, files) {
  for (const [relative, content] of Object.entries(files)) {
    mkdirSync(dirname(join(root, relative)), { recursive: true });
    writeFileSync(join(root, relative), content);
  }
}

/** Every file under the folder, relative, with its content; the sort's journals left out. */
function treeOf(root) {
  const files = {};
  const visit = (folder, prefix) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      if (entry.name === ".zvkd-operations") continue;
      const relative = prefix === "" ? entry.name : `${prefix}/${entry.name}`;
      if (entry.isDirectory()) visit(join(folder, entry.name), relative);
      else files[relative] = readFileSync(join(folder, entry.name), "utf8");
    }
  };
  visit(root, "");
  return files;
}

async function openTool(label, heading) {
  await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("link", { name: label }).click();
  await page.getByRole("heading", { level: 1, name: heading }).waitFor(LONG);
}

/** Clicks the button that opens a folder dialog, which answers with the folder. */
async function chooseFolder(button, folder) {
  await host.answerNextDialog(folder);
  await button.click();
}

async function confirm(label) {
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("button", { name: label }).click();
  await dialog.waitFor({ state: "detached" });
}

async function assertOneLeftEdgeAtEverySize() {
  for (const size of WINDOW_SIZES) {
    await page.setViewportSize(size);
    await assertOneLeftEdge(page);
  }
  await page.setViewportSize(WINDOW_SIZES[0]);
}

before(async () => {
  studio = await startStudio("sort", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  ({ page, problems } = await newWatchedPage(studio.session));
  await page.goto(host.pageUrl());
});

after(async () => {
  await studio?.close();
});

test("the media sorter simulates, then moves the rushes into their sort folders", async () => {
  const source = temporaryFolder("zv-sort-rushes-");
  const dest = temporaryFolder("zv-sort-dest-");
  writeTree(source, RUSHES);
  await openTool("Trieur Médias Mariage", "Trieur Médias Mariage");

  const choosers = page.getByRole("button", { name: "Choisir…", exact: true });
  await chooseFolder(choosers.nth(0), source);
  await page.getByRole("textbox", { name: "Dossier source du tri" }).and(page.locator(`[value="${source}"]`)).waitFor();
  await chooseFolder(choosers.nth(1), dest);
  await page.getByRole("textbox", { name: "Dossier de destination du tri" }).and(page.locator(`[value="${dest}"]`)).waitFor();
  const titles = (await host.dialogsOpened()).map((dialog) => dialog.title);
  assert.deepEqual(titles.slice(-2), ["Dossier brut à trier", "Dossier de destination"]);

  await page.getByRole("button", { name: "Simuler le tri" }).click();
  await page.getByText("Simulation — 5 fichier(s)", { exact: true }).waitFor(LONG);
  await page.getByText("Certains fichiers de même nom seront renommés (suffixe _1, _2…) pour éviter tout écrasement.").waitFor();
  for (const label of ["Photos JPG", "Vidéos", "Drone", "Documents"]) {
    await page.locator("main").getByText(label, { exact: true }).waitFor();
  }
  assert.equal(await page.locator("main").getByText("Photos RAW", { exact: true }).count(), 0);
  assert.deepEqual(treeOf(dest), {}, "the simulation moves nothing");

  // A move asks first; cancelled, nothing is sent.
  await page.getByRole("button", { name: "Déplacer…" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Annuler" }).click();
  assert.deepEqual(treeOf(source), RUSHES);

  await page.getByRole("button", { name: "Déplacer…" }).click();
  await confirm("Déplacer les fichiers");
  await page.getByText("✓ Tri terminé", { exact: true }).waitFor(LONG);
  await page.getByText("5 rangés", { exact: true }).waitFor();
  await page.getByText("5 fichier(s) traités en mode déplacement.", { exact: true }).waitFor();
  assert.deepEqual(treeOf(dest), SORTED);
  assert.deepEqual(treeOf(source), {});
  const sessions = readdirSync(join(dest, ".zvkd-operations"));
  assert.equal(sessions.length, 1);
  assert.ok(existsSync(join(dest, ".zvkd-operations", sessions[0], "journal.jsonl")));

  await assertOneLeftEdgeAtEverySize();
  await assertNoPathCutAtEverySize(page);
  await screenshotBothThemes(page, "media-sorter");

  // Choosing a folder again asks for a new simulation.
  await chooseFolder(choosers.nth(0), dest);
  await page.getByRole("button", { name: "Simuler le tri" }).waitFor();
  assert.equal(await page.getByRole("button", { name: "Déplacer…" }).count(), 0);
});

test("the duplicate finder sets the copies aside and the restore puts them back", async () => {
  const root = temporaryFolder("zv-duplicates-");
  writeTree(root, ANALYSED);
  const folder = join(root, "mariage");
  const quarantine = join(root, "quarantaine");
  mkdirSync(quarantine);
  await openTool("Détecteur de Doublons", "Détecteur de Doublons Médias");

  await chooseFolder(page.getByRole("button", { name: "Choisir un dossier…" }), folder);
  await page.locator("main").getByText(folder, { exact: true }).waitFor();
  await page.getByRole("button", { name: "Analyser les doublons" }).click();
  await page.getByText("2 groupe(s) — cochez les exemplaires à mettre en quarantaine", { exact: true }).waitFor(LONG);
  await page.getByText(/^2 sélectionné\(s\) · /).waitFor();
  assert.equal(await page.getByText("conservé", { exact: true }).count(), 2, "the first copy of each group stays");

  // Every copy of a group chosen: refused before anything is sent.
  await chooseFolder(page.getByRole("button", { name: "Dossier de quarantaine…" }), quarantine);
  const firstCopy = page.getByRole("checkbox").first();
  await firstCopy.check();
  await page.getByText("Au moins un exemplaire de chaque groupe doit être conservé. Décochez-en un.").waitFor();
  assert.equal(await page.getByRole("button", { name: "Mettre en quarantaine…" }).isDisabled(), true);
  await firstCopy.uncheck();

  await page.getByRole("button", { name: "Mettre en quarantaine…" }).click();
  await confirm("Mettre en quarantaine");
  await page.getByText("✓ 2 fichier(s) mis en quarantaine", { exact: true }).waitFor(LONG);
  assert.deepEqual(Object.keys(treeOf(folder)).sort(), ["a.jpg", "clip.mov", "unique.txt"]);
  const sessions = readdirSync(quarantine);
  assert.equal(sessions.length, 1);
  const session = join(quarantine, sessions[0]);
  const quarantined = Object.entries(treeOf(join(session, "files")));
  assert.deepEqual(quarantined.map(([relative, content]) => `${relative.split("/")[1]} ${content}`).sort(), [
    "a.jpg même photo",
    "clip.mov même séquence",
  ]);

  await chooseFolder(page.getByRole("button", { name: "Choisir la session…" }), session);
  await chooseFolder(page.getByRole("button", { name: "Choisir le dossier d'origine…" }), folder);
  await page.getByRole("button", { name: "Vérifier la restauration" }).click();
  await page.getByText("0 fichier(s) restauré(s) ; 2 prêt(s).", { exact: true }).waitFor(LONG);
  assert.equal(await page.getByText("Prêt", { exact: true }).count(), 2);
  await assertNoPathCutAtEverySize(page);
  await screenshotBothThemes(page, "duplicates");

  await page.getByRole("button", { name: "Restaurer les fichiers vérifiés…" }).click();
  await confirm("Restaurer");
  await page.getByText("2 fichier(s) restauré(s) ; 0 prêt(s).", { exact: true }).waitFor(LONG);
  const restored = treeOf(folder);
  for (const [relative, content] of Object.entries(ANALYSED)) {
    assert.equal(restored[relative.slice("mariage/".length)], content, relative);
  }
  assert.ok(await page.getByRole("button", { name: "Restaurer les fichiers vérifiés…" }).isDisabled());
  await assertOneLeftEdgeAtEverySize();
});

test("the pages logged no error", () => {
  assert.deepEqual(problems, []);
});
