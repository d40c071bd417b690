// The main road through the real front end, served by the test host, in Debian's Chromium driven
// by playwright-core: the dashboard, a verified card backup to two destinations (progress, result
// table, operations centre), a reload in the middle of a backup, and a close that waits for the
// running backup. The layout is measured at both window sizes (one left edge, figures level, the
// progress in sight after the launch). Screenshots of the dashboard, of the backup page with its
// progress and with its result, dark and light, at both window sizes, go to ZORVELL_SCREENSHOTS (a
// folder of the build tree) or, without it, to the system's temp folder.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assertFiguresLevel, assertNoPathCutAtEverySize, assertOneLeftEdge, assertPathEndShownAtEverySize, waitUntilInSight } from "./layout.mjs";
import {
  LONG,
  newWatchedPage,
  screenshotBothThemes,
  setTheme,
  startStudio,
  temporaryFolder,
  waitFor,
  WINDOW_SIZES,
} from "./support.mjs";

let studio;
let host;
let page;
let problems;

async function backupOperations() {
  const operations = await host.invoke("list_managed_operations", { limit: 100 });
  return operations.filter((operation) => operation.command === "run_backup");
}

/** A card as a camera leaves it: DCIM folders of pictures (random bytes: only copies matter). */
function makeCard(files, bytesEach) {
  const card = temporaryFolder("zv-road-card-");
  for (let index = 1; index <= files; index += 1) {
    const folder = join(card, "DCIM", index % 2 === 0 ? "100CANON" : "101CANON");
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, `IMG_${String(index).padStart(4, "0")}.JPG`), randomBytes(bytesEach));
  }
  return card;
}

async function chooseFolders({ source, main, safety }) {
  await host.answerNextDialog(source);
  await page.getByRole("button", { name: "Choisir un dossier…" }).click();
  await page.getByText(source, { exact: true }).waitFor(LONG);
  await host.answerNextDialog(main);
  await page.getByRole("button", { name: "Choisir…", exact: true }).first().click();
  await assertFieldValue("Destination principale", main);
  await host.answerNextDialog(safety);
  await page.getByRole("button", { name: "Choisir…", exact: true }).nth(1).click();
  await assertFieldValue("Destination sécurité", safety);
}

/**
 * Holds the page's polls of its running operations, so that it goes on showing the backup as
 * running (progress panel and all) while the test looks at it; the returned function lets them go.
 */
async function holdOperationPolls() {
  const held = [];
  let holding = true;
  await page.route("**/__zv/invoke", async (route) => {
    if (holding && route.request().postDataJSON()?.cmd === "get_managed_operation") held.push(route);
    else await route.continue();
  });
  return async () => {
    holding = false;
    for (const route of held.splice(0)) await route.continue();
    await page.unroute("**/__zv/invoke");
  };
}

/** Launches the backup chosen and, while it runs, checks its progress is in sight and takes it. */
async function launchAndLookAtProgress(size) {
  const release = await holdOperationPolls();
  await page.getByRole("button", { name: "Lancer la sauvegarde vérifiée" }).click();
  const panel = page.getByRole("status", { name: "Progression de la sauvegarde" });
  await panel.waitFor(LONG);
  await waitUntilInSight(panel);
  await page.getByRole("progressbar", { name: "Progression de la copie" }).waitFor();
  await screenshotBothThemes(page, "backup-progress", { sizes: [size], whole: false });
  await release();
}

async function assertFieldValue(label, value) {
  const field = page.getByRole("textbox", { name: label });
  await page.waitForFunction(([element, expected]) => element.value === expected, [await field.elementHandle(), value], LONG);
}

before(async () => {
  studio = await startStudio("road", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  ({ page, problems } = await newWatchedPage(studio.session));
});

after(async () => {
  await studio?.close();
});

test("the dashboard shows an empty studio in both themes", async () => {
  await page.goto(host.pageUrl());
  await page.getByRole("heading", { level: 1, name: "Tableau de bord" }).waitFor(LONG);
  await page.getByText("0 projet(s) actif(s) — reprenez un projet ou lancez une action.").waitFor(LONG);
  await page.getByText("Prêt", { exact: true }).waitFor(LONG);
  await page.getByText("Aucun projet pour l'instant").waitFor();
  await page.getByText("Aucun contrôle à prévoir parmi les projets actifs enregistrés.").waitFor();
  assert.equal(await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("link").count(), 24);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
  for (const size of WINDOW_SIZES) {
    await page.setViewportSize(size);
    await assertOneLeftEdge(page);
    await assertFiguresLevel(page);
  }
  await page.setViewportSize(WINDOW_SIZES[0]);
  await screenshotBothThemes(page, "dashboard");

  await setTheme(page, "light");
  assert.equal(await page.evaluate(() => localStorage.getItem("zvkd-theme")), "light");
  await page.getByRole("button", { name: "Basculer en mode sombre" }).waitFor();

  // The choice outlives a reload and is applied before the first frame.
  await page.reload();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
  await setTheme(page, "dark");
});

test("a card is backed up to two destinations with progress, result and the operation on record", async () => {
  await page.getByRole("link", { name: "Sauvegarde Carte Sécurisée" }).click();
  await page.getByRole("heading", { level: 1, name: "Sauvegarde Carte Sécurisée" }).waitFor(LONG);
  assert.equal(await page.getByRole("link", { name: "Sauvegarde Carte Sécurisée" }).getAttribute("aria-current"), "page");

  const source = makeCard(6, 256 * 1024);
  const main = temporaryFolder("zv-road-main-");
  const safety = temporaryFolder("zv-road-safety-");
  await chooseFolders({ source, main, safety });
  assert.equal(await page.getByText("Une seule destination configurée", { exact: false }).count(), 0);
  await assertOneLeftEdge(page);

  await launchAndLookAtProgress(WINDOW_SIZES[0]);
  await page.getByRole("heading", { name: "✓ Sauvegarde vérifiée" }).waitFor(LONG);
  await page.getByText("12 copies vérifiées").waitFor();
  await page.getByText("6 fichier(s) × 2 destination(s).", { exact: false }).waitFor();
  await page.getByText("Tous les fichiers sont présents et vérifiés sur toutes les destinations.").waitFor();
  await page.getByText("Taille totale sauvegardée : 1.5 Mio.", { exact: false }).waitFor();

  // The operations centre, unfolded, lists the finished backup.
  const centre = page.getByRole("region", { name: "Centre des opérations" });
  await centre.getByRole("button", { name: /^Opérations · aucune en cours/ }).click();
  await centre.getByText("Sauvegarde de carte · Studio").waitFor(LONG);
  await centre.getByText("Terminé", { exact: true }).waitFor(LONG);
  await centre.getByRole("button", { name: /^Opérations/ }).click();

  const [operation] = await backupOperations();
  assert.equal(operation.status, "done");
  await page.getByRole("button", { name: "Préparer une autre sauvegarde" }).click();
  await page.getByRole("button", { name: "Lancer la sauvegarde vérifiée" }).waitFor();
});

test("in a small window too, the progress comes into sight when the backup is launched", async () => {
  const small = WINDOW_SIZES[1];
  await page.setViewportSize(small);
  await assertOneLeftEdge(page);
  // The user starts from the top of the page, the launch button further down.
  await page.evaluate(() => document.querySelector("main").parentElement.scrollTo(0, 0));
  await launchAndLookAtProgress(small);
  // The card was copied already: its files are found on both disks.
  await page.getByText("12 copies vérifiées").waitFor(LONG);
  await page.setViewportSize(WINDOW_SIZES[0]);
  await page.getByRole("button", { name: "Préparer une autre sauvegarde" }).click();
  await page.getByRole("button", { name: "Lancer la sauvegarde vérifiée" }).waitFor();
});

test("a reload during a backup follows the same operation to its result", async () => {
  const source = makeCard(48, 4 * 1024 * 1024);
  const main = temporaryFolder("zv-road-main-");
  // A studio's deep folder, so that the summary's paths take more than one line of their column
  // and the destination's field cannot show the whole path.
  const safety = join(temporaryFolder("zv-road-safety-"), "DISQUE_SÉCURITÉ_ATELIER", "Mariages", "2025", "MARIAGE_LÉA_HUGO_2025");
  // The safety disk already holds another picture under one of the card's names.
  mkdirSync(join(safety, "DCIM", "100CANON"), { recursive: true });
  writeFileSync(join(safety, "DCIM", "100CANON", "IMG_0002.JPG"), "une autre photo");
  await chooseFolders({ source, main, safety });

  const before = (await backupOperations()).length;
  await page.getByRole("button", { name: "Lancer la sauvegarde vérifiée" }).click();
  await page.getByRole("status", { name: "Progression de la sauvegarde" }).waitFor(LONG);
  // Reload only once the core holds the operation: before that there is nothing to follow.
  const started = await waitFor(async () => {
    const operations = await backupOperations();
    return operations.length > before ? operations[0] : null;
  }, "the backup to start");
  await page.reload();

  await page.getByRole("heading", { name: "! Sauvegarde partielle" }).waitFor(LONG);
  await page.getByText("1 à examiner", { exact: true }).waitFor();
  const row = page.getByRole("row").filter({ hasText: "IMG_0002.JPG" });
  await row.getByText("Existe (différent)").waitFor();
  assert.equal(await row.getByText(safety, { exact: true }).count(), 1);
  assert.equal(await page.getByRole("textbox", { name: "Destination sécurité" }).inputValue(), safety);
  await assertPathEndShownAtEverySize(page.getByRole("textbox", { name: "Destination sécurité" }));

  // Following again started nothing: the core still has one operation for this backup.
  const operations = await backupOperations();
  assert.equal(operations.length, before + 1);
  assert.equal(operations[0].id, started.id);
  assert.match(operations[0].status, /^(done|partial)$/);
  assert.equal(await page.evaluate(() => localStorage.getItem("zvkd-unresolved-operations")), "[]");

  assert.ok((await assertNoPathCutAtEverySize(page)) > 0, "a path of the summary takes more than one line");
  await screenshotBothThemes(page, "backup");
});

test("closing the window waits for the running backup, then the window goes", async () => {
  await page.getByRole("button", { name: "Préparer une autre sauvegarde" }).click();
  const source = makeCard(48, 4 * 1024 * 1024);
  await chooseFolders({ source, main: temporaryFolder("zv-road-main-"), safety: temporaryFolder("zv-road-safety-") });
  const before = (await backupOperations()).length;
  await page.getByRole("button", { name: "Lancer la sauvegarde vérifiée" }).click();
  await waitFor(async () => (await backupOperations()).length > before, "the backup to start");

  await host.requestClose();
  await page.getByText("Fermeture après enregistrement des brouillons et fin des opérations en cours…").waitFor(LONG);
  await waitFor(async () => (await host.state()).destroyed, "the window to be destroyed");

  // The window went only once the backup had ended.
  const [last] = await backupOperations();
  assert.match(last.status, /^(done|partial)$/);
  assert.ok(last.finishedAt, "the backup has an end time");
  assert.deepEqual(problems, []);
});
