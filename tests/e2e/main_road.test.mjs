// The main road through the real front end, served by the test host, in Debian's Chromium driven
// by playwright-core: the dashboard, a verified card backup to two destinations (progress, result
// table, operations centre), a reload in the middle of a backup, and a close that waits for the
// running backup. Screenshots of the dashboard and the backup page, dark and light, go to
// ZORVELL_SCREENSHOTS (a folder of the build tree) or, without it, to the system's temp folder.
// Environment: ZORVELL_TESTHOST (the program), ZORVELL_FRONTEND (frontend/, for its packages).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as delay } from "node:timers/promises";

const require = createRequire(join(process.env.ZORVELL_FRONTEND, "package.json"));
const { chromium } = require("playwright-core");

const LONG = { timeout: 60_000 };
const screenshots = process.env.ZORVELL_SCREENSHOTS ?? join(tmpdir(), "zorvell-e2e-screenshots");

let host;
let origin;
let token;
let session;
let page;
const problems = [];
const folders = [];

function temporaryFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  folders.push(folder);
  return folder;
}

function startTestHost() {
  const child = spawn(process.env.ZORVELL_TESTHOST, [], {
    env: { ...process.env, XDG_CONFIG_HOME: temporaryFolder("zv-road-data-") },
    stdio: ["ignore", "pipe", "inherit"],
  });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", (line) => {
      const match = /^ZORVELL_TESTHOST (\S+) ([0-9a-f]{64})$/.exec(line);
      if (match) resolve({ child, origin: match[1], token: match[2] });
      else reject(new Error(`unexpected first line: ${line}`));
    });
    child.once("exit", (code) => reject(new Error(`test host ended with ${code}`)));
  });
}

async function hostPost(path, body) {
  const response = await fetch(`${origin}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Zorvell-Token": token },
    body: JSON.stringify(body),
  });
  assert.ok(response.ok, `${path} answered ${response.status}`);
  return response;
}

async function hostState() {
  const response = await fetch(`${origin}/__zv/test/state?token=${token}`);
  return response.json();
}

/** A command called from the test itself, as the page would call it. */
async function invoke(cmd, args = {}) {
  const reply = await (await hostPost("/__zv/invoke", { cmd, args })).json();
  if (!reply.ok) throw new Error(reply.error);
  return reply.value;
}

async function backupOperations() {
  const operations = await invoke("list_managed_operations", { limit: 100 });
  return operations.filter((operation) => operation.command === "run_backup");
}

/** Polls the core until the condition holds; a bounded wait, never an assertion on time. */
async function waitForCore(condition, what) {
  const deadline = Date.now() + LONG.timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`still waiting for ${what}`);
    await delay(50);
  }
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

async function answerNextDialog(path) {
  await hostPost("/__zv/test/dialog", path);
}

async function chooseFolders({ source, main, safety }) {
  await answerNextDialog(source);
  await page.getByRole("button", { name: "Choisir un dossier…" }).click();
  await page.getByText(source, { exact: true }).waitFor(LONG);
  await answerNextDialog(main);
  await page.getByRole("button", { name: "Choisir…", exact: true }).first().click();
  await assertFieldValue("Destination principale", main);
  await answerNextDialog(safety);
  await page.getByRole("button", { name: "Choisir…", exact: true }).nth(1).click();
  await assertFieldValue("Destination sécurité", safety);
}

async function assertFieldValue(label, value) {
  const field = page.getByRole("textbox", { name: label });
  await page.waitForFunction(([element, expected]) => element.value === expected, [await field.elementHandle(), value], LONG);
}

async function setTheme(theme) {
  const toggle = page.getByRole("button", { name: /^Basculer en mode/ });
  const current = await page.evaluate(() => document.documentElement.dataset.theme);
  if (current !== theme) await toggle.click();
  await page.waitForFunction((expected) => document.documentElement.dataset.theme === expected, theme);
}

/** The whole page: the window grows to the height of the scrolling column for the picture. */
async function screenshot(name) {
  mkdirSync(screenshots, { recursive: true });
  const viewport = page.viewportSize();
  const height = await page.evaluate(() => document.querySelector("main")?.parentElement?.scrollHeight ?? 0);
  await page.setViewportSize({ width: viewport.width, height: Math.max(viewport.height, height) });
  await page.screenshot({ path: join(screenshots, `${name}.png`) });
  await page.setViewportSize(viewport);
}

before(async () => {
  ({ child: host, origin, token } = await startTestHost());
  // A fresh profile each run; Debian's Chromium, never a downloaded browser.
  session = await chromium.launchPersistentContext(temporaryFolder("zv-road-chromium-"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width: 1440, height: 960 },
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  page = await session.newPage();
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(error.message));
});

after(async () => {
  await session?.close();
  host?.kill("SIGTERM");
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

test("the dashboard shows an empty studio in both themes", async () => {
  await page.goto(`${origin}/?token=${token}`);
  await page.getByRole("heading", { level: 1, name: "Tableau de bord" }).waitFor(LONG);
  await page.getByText("0 projet(s) actif(s) — reprenez un projet ou lancez une action.").waitFor(LONG);
  await page.getByText("Prêt", { exact: true }).waitFor(LONG);
  await page.getByText("Aucun projet pour l'instant").waitFor();
  await page.getByText("Aucun contrôle à prévoir parmi les projets actifs enregistrés.").waitFor();
  assert.equal(await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("link").count(), 24);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "dark");
  await screenshot("dashboard-dark");

  await setTheme("light");
  assert.equal(await page.evaluate(() => localStorage.getItem("zvkd-theme")), "light");
  await page.getByRole("button", { name: "Basculer en mode sombre" }).waitFor();
  await screenshot("dashboard-light");

  // The choice outlives a reload and is applied before the first frame.
  await page.reload();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
  await setTheme("dark");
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

  await page.getByRole("button", { name: "Lancer la sauvegarde vérifiée" }).click();
  await page.getByRole("status", { name: "Progression de la sauvegarde" }).waitFor(LONG);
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

test("a reload during a backup follows the same operation to its result", async () => {
  const source = makeCard(48, 4 * 1024 * 1024);
  const main = temporaryFolder("zv-road-main-");
  const safety = temporaryFolder("zv-road-safety-");
  // The safety disk already holds another picture under one of the card's names.
  mkdirSync(join(safety, "DCIM", "100CANON"), { recursive: true });
  writeFileSync(join(safety, "DCIM", "100CANON", "IMG_0002.JPG"), "une autre photo");
  await chooseFolders({ source, main, safety });

  const before = (await backupOperations()).length;
  await page.getByRole("button", { name: "Lancer la sauvegarde vérifiée" }).click();
  await page.getByRole("status", { name: "Progression de la sauvegarde" }).waitFor(LONG);
  // Reload only once the core holds the operation: before that there is nothing to follow.
  const started = await waitForCore(async () => {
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

  // Following again started nothing: the core still has one operation for this backup.
  const operations = await backupOperations();
  assert.equal(operations.length, before + 1);
  assert.equal(operations[0].id, started.id);
  assert.match(operations[0].status, /^(done|partial)$/);
  assert.equal(await page.evaluate(() => localStorage.getItem("zvkd-unresolved-operations")), "[]");

  await screenshot("backup-dark");
  await setTheme("light");
  await screenshot("backup-light");
  await setTheme("dark");
});

test("closing the window waits for the running backup, then the window goes", async () => {
  await page.getByRole("button", { name: "Préparer une autre sauvegarde" }).click();
  const source = makeCard(48, 4 * 1024 * 1024);
  await chooseFolders({ source, main: temporaryFolder("zv-road-main-"), safety: temporaryFolder("zv-road-safety-") });
  const before = (await backupOperations()).length;
  await page.getByRole("button", { name: "Lancer la sauvegarde vérifiée" }).click();
  await waitForCore(async () => (await backupOperations()).length > before, "the backup to start");

  await hostPost("/__zv/test/close", null);
  await page.getByText("Fermeture après enregistrement des brouillons et fin des opérations en cours…").waitFor(LONG);
  await waitForCore(async () => (await hostState()).destroyed, "the window to be destroyed");

  // The window went only once the backup had ended.
  const [last] = await backupOperations();
  assert.match(last.status, /^(done|partial)$/);
  assert.ok(last.finishedAt, "the backup has an end time");
  assert.deepEqual(problems, []);
});
