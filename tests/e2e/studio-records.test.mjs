// The studio's office pages through the real front end, served by the test host, in Debian's
// Chromium: the studio settings saved and read back after a reload, a wedding project created with
// its folder tree checked on disk, a teaser folder prepared in that project, a memory card logged and
// its health escalated by the core, a client follow-up whose message link reaches the system's
// opener, and a testimonial exported with its photos, copied byte for byte. Every text typed with
// markup shows as text; a refused reply shows its text and keeps what was typed. Screenshots of each
// page, dark and light, at both window sizes, go to the screenshots folder.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { assertNoSidewaysScrollAtEverySize, assertOneLeftEdgeAtEverySize, assertPathWrapsAtSeparatorsAtEverySize } from "./layout.mjs";
import { LONG, newWatchedPage, openTool, screenshotBothThemes, startStudio, temporaryFolder, toasts, waitFor, waitForToast, WINDOW_SIZES } from "./support.mjs";

const STUDIO_NAME = "Atelier <b>Lumière</b>";
const COUPLE = "Léa & Hugo";
const PROJECT_FOLDER = "MARIAGE_LÉA_HUGO_2026";
const PROJECT_TREE = ["01_ADMIN", "02_RUSHS", "03_AUDIO", "04_SELECTIONS", "05_MONTAGE", "06_EXPORTS", "07_GALERIE_CLIENT", "08_ARCHIVES", "09_RAPPORTS"];
const TEASER_TREE = ["01_ASSETS", "02_PREMIERE", "03_DAVINCI", "04_EXPORT", "CHECKLIST_TEASER.md", "NOTES_MONTAGE.md"];

let studio;
let host;
let page;
let problems;
let projectsParent;
let project;

async function closeToasts() {
  const close = toasts(page).getByRole("button", { name: "Fermer" });
  const deadline = Date.now() + LONG.timeout;
  while ((await close.count()) > 0) {
    assert.ok(Date.now() < deadline, "notifications still shown");
    // A toast leaves by itself when its time is up, possibly between the count and the click: a click
    // that finds its button gone is not a fault, the count decides.
    await close.first().click({ timeout: 1000 }).catch(() => undefined);
  }
}

const field = (label) => page.locator("main").getByLabel(label, { exact: true });

/** No text typed by the user became markup. */
async function assertNoTypedMarkup() {
  assert.equal(await page.locator("main b, main script").count(), 0);
}

/** Pictures of a wedding, written by ImageMagick. */
function makePhotos(folder, names) {
  names.forEach((name, index) => {
    execFileSync("convert", ["-size", "320x213", `gradient:${["navy-orange", "gold-seagreen", "tomato-steelblue"][index % 3]}`, name], {
      cwd: folder,
    });
  });
}

before(async () => {
  studio = await startStudio("studio-records", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  projectsParent = temporaryFolder("zv-studio-projects-");
  ({ page, problems } = await newWatchedPage(studio.session));
});

after(async () => {
  await studio?.close();
});

test("the studio settings are refused with the core's text, then saved and read back after a reload", async () => {
  const exports = temporaryFolder("zv-studio-exports-");
  await page.goto(host.pageUrl("/settings"));
  await page.getByRole("heading", { level: 1, name: "Paramètres studio" }).waitFor(LONG);
  await field("Nom du studio").waitFor(LONG);
  await field("Nom du studio").fill(STUDIO_NAME);
  await field("E-mail de contact").fill("contact@atelier-lumiere.fr");
  await field("Dossier parent des projets").fill(projectsParent);
  await host.answerNextDialog(exports);
  await page.getByRole("button", { name: "Choisir le dossier…" }).nth(1).click();
  await waitFor(async () => (await field("Dossier d’export").inputValue()) === exports, "the chosen export folder");

  // An emptied cache field sends 0, which the core refuses; what was typed stays.
  await field("Limite du cache de miniatures (Mo)").fill("");
  await page.getByRole("button", { name: "Enregistrer les paramètres" }).click();
  await page.getByRole("alert").getByText("Cache compris entre 64 et 8192 Mo", { exact: true }).waitFor(LONG);
  assert.equal(await field("Nom du studio").inputValue(), STUDIO_NAME);
  assert.notEqual((await host.invoke("get_studio_settings")).studioName, STUDIO_NAME);

  await field("Limite du cache de miniatures (Mo)").fill("1024");
  await page.getByRole("button", { name: "Enregistrer les paramètres" }).click();
  await page.getByRole("status").getByText("Paramètres enregistrés.", { exact: true }).waitFor(LONG);
  assert.equal(await page.getByRole("alert").count(), 0);

  await page.reload();
  await field("Nom du studio").waitFor(LONG);
  assert.equal(await field("Nom du studio").inputValue(), STUDIO_NAME);
  assert.equal(await field("Limite du cache de miniatures (Mo)").inputValue(), "1024");
  assert.equal(await field("Dossier d’export").inputValue(), exports);
  const stored = await host.invoke("get_studio_settings");
  assert.deepEqual(
    { ...stored },
    {
      studioName: STUDIO_NAME,
      contactEmail: "contact@atelier-lumiere.fr",
      defaultProjectFolder: projectsParent,
      defaultExportFolder: exports,
      exportPrefix: stored.exportPrefix,
      thumbnailCacheMb: 1024,
    },
  );

  await assertOneLeftEdgeAtEverySize(page);
  await screenshotBothThemes(page, "settings");

  // The page column scrolls for every page: the next page opened from the sidebar starts at its top.
  const column = page.locator("main").locator("..");
  await page.locator("main").hover();
  await page.mouse.wheel(0, 2000);
  await waitFor(() => column.evaluate((element) => element.scrollTop > 0), "the settings scrolled down");
  await openTool(page, "Tableau de bord");
  assert.equal(await column.evaluate((element) => element.scrollTop), 0);
});

test("a wedding project is created in the studio's parent folder, its tree on disk, and made active", async () => {
  await openTool(page, "Générateur de Projet Mariage");
  await page.locator("main").getByText(projectsParent, { exact: true }).waitFor(LONG);
  const create = page.getByRole("button", { name: "Générer le projet" });
  await field("Nom du couple *").fill("   ");
  await field("Date du mariage *").fill("2026-06-14");
  assert.equal(await create.isDisabled(), true);
  await field("Nom du couple *").fill(COUPLE);
  await field("Lieu").fill("Annecy");
  await field("Type d'événement").selectOption({ label: "Mariage" });
  await field("Drone").check();
  await field("Notes internes").fill("Cérémonie laïque <i>au bord du lac</i>");

  await assertOneLeftEdgeAtEverySize(page);
  await assertNoSidewaysScrollAtEverySize(page.getByLabel("Aperçu de l’arborescence du projet", { exact: true }));
  await screenshotBothThemes(page, "project-generator");

  await create.click();
  await waitForToast(page, "Projet créé", `« ${COUPLE} » est maintenant le projet actif.`);
  await page.waitForURL(/\/projects\/[^/?]+/, LONG);
  [project] = await host.invoke("list_projects");
  assert.equal(project.mainFolder, join(projectsParent, PROJECT_FOLDER));
  assert.ok(page.url().includes(`/projects/${project.id}`));
  assert.deepEqual(readdirSync(projectsParent), [PROJECT_FOLDER]);
  const tree = readdirSync(project.mainFolder);
  for (const folder of PROJECT_TREE) assert.ok(tree.includes(folder), `${folder} in ${tree}`);
  assert.equal(await page.evaluate(() => localStorage.getItem("zvkd-active-project")), project.id);
  await page.getByTitle("Projet actif — contexte de travail des modules").getByText(COUPLE, { exact: true }).waitFor(LONG);

  // Back on the page, a fresh form; the same couple and day again is refused and nothing is overwritten.
  await closeToasts();
  await openTool(page, "Générateur de Projet Mariage");
  assert.equal(await field("Nom du couple *").inputValue(), "");
  await page.locator("main").getByText(projectsParent, { exact: true }).waitFor(LONG);
  await field("Nom du couple *").fill(COUPLE);
  await field("Date du mariage *").fill("2026-06-14");
  await create.click();
  await waitForToast(
    page,
    "Erreur",
    "Un dossier de projet existe déjà à cet emplacement — rien n'a été écrasé. Renommez le couple ou choisissez un autre dossier parent.",
  );
  assert.equal(await field("Nom du couple *").inputValue(), COUPLE);
  assert.equal((await host.invoke("list_projects")).length, 1);
  await closeToasts();
});

test("a teaser folder is prepared in the active project's exports, and a second one is refused", async () => {
  await openTool(page, "Préparateur de Teaser Live");
  await field("Nom du couple *").fill(COUPLE);
  await field("Date *").fill("2026-06-14");
  await field("Format").selectOption({ label: "Horizontal 16:9 (web / écran)" });
  await field("Texte d'intro").fill("Léa & Hugo · 14 juin · Annecy");
  await page.getByRole("button", { name: "Vers le projet" }).click();
  const parent = join(project.mainFolder, "06_EXPORTS", "TEASER");
  await page.locator("main").getByText(parent, { exact: true }).waitFor();

  await page.getByRole("button", { name: "Générer la structure teaser" }).click();
  const root = join(parent, "TEASER_LÉA_HUGO_2026");
  await waitForToast(page, "Structure de teaser créée", root);
  assert.deepEqual(readdirSync(root).sort(), [...TEASER_TREE].sort());
  assert.match(readFileSync(join(root, "NOTES_MONTAGE.md"), "utf8"), /Léa & Hugo · 14 juin · Annecy/);
  // The form is kept after the creation, and on return.
  await openTool(page, "Carnet de Santé des Cartes");
  await openTool(page, "Préparateur de Teaser Live");
  assert.equal(await field("Nom du couple *").inputValue(), COUPLE);
  await page.getByRole("button", { name: "Générer la structure teaser" }).click();
  await waitForToast(
    page,
    "Erreur",
    "Un dossier de teaser existe déjà à cet emplacement — rien n'a été écrasé. Renommez le couple ou changez de dossier parent.",
  );

  await assertOneLeftEdgeAtEverySize(page);
  await assertNoSidewaysScrollAtEverySize(page.getByLabel("Aperçu de l’arborescence du teaser", { exact: true }));
  await assertPathWrapsAtSeparatorsAtEverySize(page.locator("main").getByTitle(parent, { exact: true }));
  await screenshotBothThemes(page, "teaser");
  await closeToasts();
});

test("a memory card is logged, its backups and errors counted and its status escalated by the core", async () => {
  await openTool(page, "Carnet de Santé des Cartes");
  await page.getByText("Aucune carte enregistrée. Ajoutez votre première carte ci-dessus.", { exact: true }).waitFor(LONG);
  await field("Libellé *").fill("SanDisk <b>#1</b>");
  await field("Marque").fill("SanDisk");
  await field("Modèle").fill("Extreme Pro");
  await field("Capacité (Go)").fill("128");
  await page.getByRole("button", { name: "Ajouter au parc" }).click();
  const row = page.getByRole("row").filter({ hasText: "SanDisk <b>#1</b>" });
  await row.waitFor(LONG);
  assert.equal(await field("Libellé *").inputValue(), "");

  await page.getByRole("button", { name: "Enregistrer une sauvegarde pour SanDisk <b>#1</b>" }).click();
  await row.getByRole("cell").nth(2).getByText("1", { exact: true }).waitFor(LONG);
  for (let errors = 1; errors <= 3; errors += 1) {
    await page.getByRole("button", { name: "Signaler une erreur pour SanDisk <b>#1</b>" }).click();
    await row.getByRole("cell").nth(3).getByText(String(errors), { exact: true }).waitFor(LONG);
  }
  const cells = await row.getByRole("cell").allInnerTexts();
  assert.deepEqual(cells.slice(0, 5).map((cell) => cell.replace(/\n+/g, " / ")), [
    "SanDisk <b>#1</b> / SanDisk · Extreme Pro",
    "128 Go",
    "1",
    "3",
    "À surveiller",
  ]);
  const [card] = await host.invoke("list_memory_cards");
  assert.deepEqual([card.backupCount, card.errorCount, card.status], [1, 3, "surveiller"]);
  await assertNoTypedMarkup();

  await assertOneLeftEdgeAtEverySize(page);
  await screenshotBothThemes(page, "card-health");

  // Retired through the edit dialog; the other fields go back unchanged.
  await page.getByRole("button", { name: "Modifier SanDisk <b>#1</b>" }).click();
  const dialog = page.getByRole("dialog", { name: "Modifier SanDisk <b>#1</b>" });
  await dialog.getByLabel("Statut").selectOption({ label: "Retirée du parc" });
  await dialog.getByRole("button", { name: "Enregistrer" }).click();
  await row.getByText("Retirée du parc", { exact: true }).waitFor(LONG);
  const [retired] = await host.invoke("list_memory_cards");
  assert.deepEqual({ ...retired, status: card.status, lastUsedAt: card.lastUsedAt }, card);
  assert.equal(retired.status, "retiree");
});

test("a client follow-up opens its message in the messaging application and keeps its steps", async () => {
  await openTool(page, "Suivi Client WhatsApp/SMS", "Assistant de Suivi Client");
  await page.getByLabel("Nom du couple (obligatoire)").fill("Léa <b>&</b> Hugo");
  await field("Date du mariage").fill("2026-06-14");
  await field("Téléphone").fill("+33 6 12 34 56 78");
  await page.getByRole("button", { name: "Ajouter", exact: true }).click();
  await page.getByRole("heading", { level: 2, name: "Léa <b>&</b> Hugo" }).waitFor(LONG);

  const first = page.getByRole("region", { name: "Premier contact" });
  await first.getByRole("button", { name: "WhatsApp" }).click();
  const message = "Bonjour Léa <b>&</b> Hugo, merci pour votre message ! Je serais ravi d'échanger sur votre mariage du 14 juin 2026. Quand seriez-vous disponibles pour un premier appel ?";
  const opened = await waitFor(async () => {
    const links = await host.get("/__zv/test/opened");
    return links.length > 0 ? links : null;
  }, "the link handed to the opener");
  assert.deepEqual(opened, [`https://wa.me/33612345678?text=${encodeURIComponent(message)}`]);
  await page.getByRole("region", { name: "Livraison galerie" }).getByRole("button", { name: "SMS" }).click();
  await waitFor(async () => (await host.get("/__zv/test/opened")).length === 2, "the SMS link");
  assert.match((await host.get("/__zv/test/opened"))[1], /^sms:\+33612345678\?body=Bonjour%20L%C3%A9a%20/);

  await first.getByLabel("envoyé").check();
  await first.getByLabel("Note de personnalisation Premier contact").fill("rappeler après 18 h");
  await page.getByText("1/8 envoyés", { exact: true }).waitFor();
  await waitFor(async () => {
    const [client] = await host.invoke("list_followup_clients");
    return JSON.parse(client.stepsJson).premier_contact?.note === "rappeler après 18 h";
  }, "the steps to be stored");
  await assertNoTypedMarkup();

  // After a reload the sheet's steps come from the core.
  await page.reload();
  await page.getByRole("button", { name: /^Léa <b>&<\/b> Hugo/ }).click();
  await page.getByText("1/8 envoyés", { exact: true }).waitFor(LONG);
  assert.equal(await page.getByLabel("Note de personnalisation Premier contact").inputValue(), "rappeler après 18 h");
  await page.getByRole("region", { name: "Premier contact" }).getByText("Envoyé", { exact: true }).waitFor();

  await assertOneLeftEdgeAtEverySize(page);
  await screenshotBothThemes(page, "followup");
});

test("a testimonial is recorded with chosen photos and exported with copies of them", async () => {
  const photos = join(project.mainFolder, "04_SELECTIONS", "CLIENT");
  const names = ["IMG_2001.jpg", "IMG_2002.jpg", "IMG_2003.jpg"];
  makePhotos(photos, names);
  await openTool(page, "Avis & Photos", "Associateur Avis & Photos");
  await host.answerNextDialog(photos);
  await page.getByRole("button", { name: "Choisir un dossier photos…" }).click();
  await page.getByRole("button", { name: "Associer IMG_2003.jpg" }).waitFor(LONG);
  await page.waitForFunction(() => document.querySelectorAll("main button[aria-pressed] img").length === 3, null, LONG);
  await page.getByRole("button", { name: "Associer IMG_2003.jpg" }).click();
  await page.getByRole("button", { name: "Associer IMG_2001.jpg" }).click();
  await page.getByRole("button", { name: "Émotion", exact: true }).click();
  await page.getByText("2 photo(s) sélectionnée(s)", { exact: true }).waitFor();
  await field("Auteur (couple)").fill(COUPLE);
  await field("Texte de l'avis *").fill("Des photos <em>magnifiques</em>, merci !");
  await page.getByRole("button", { name: "Enregistrer le témoignage" }).click();
  await waitForToast(page, "Témoignage enregistré.");
  const card = page.locator("main article").filter({ hasText: "« Des photos <em>magnifiques</em>, merci ! »" });
  await card.getByText("2 photo(s)", { exact: true }).waitFor(LONG);
  assert.equal(await page.locator("main em").count(), 0);

  // A destination inside the photo folder is refused with the core's reason; nothing is written.
  const inside = join(photos, "export");
  await host.answerNextDialog(inside);
  await card.getByRole("button", { name: "Exporter…" }).click();
  await waitForToast(page, "Erreur");
  assert.equal(existsSync(join(inside, "temoignage.md")), false);
  await closeToasts();

  const destination = temporaryFolder("zv-studio-testimonial-");
  await host.answerNextDialog(destination);
  await card.getByRole("button", { name: "Exporter…" }).click();
  await waitForToast(page, `Témoignage exporté (2 photo(s)) → ${join(destination, "temoignage.md")}`);
  assert.deepEqual(readdirSync(destination).sort(), ["IMG_2001.jpg", "IMG_2003.jpg", "temoignage.md"]);
  for (const name of ["IMG_2001.jpg", "IMG_2003.jpg"]) {
    assert.ok(readFileSync(join(destination, name)).equals(readFileSync(join(photos, name))), name);
  }
  assert.match(readFileSync(join(destination, "temoignage.md"), "utf8"), /Des photos <em>magnifiques<\/em>, merci !/);
  const dialogs = await host.dialogsOpened();
  assert.equal(dialogs.at(-1).title, "Dossier d'export du témoignage");

  await assertOneLeftEdgeAtEverySize(page);
  await screenshotBothThemes(page, "testimonials");
  assert.deepEqual(problems, []);
});
