// The studio's database backup and the program's updates through the real front end, served by the
// test host, in Debian's Chromium: a backup made into a chosen folder and checked on disk, examined,
// restored after confirmation, and the front end reloaded on the restored catalogue; then an update
// offered by a local HTTPS server (certificate and keys made here) and refused because its package
// is signed with another key. Screenshots of the settings page, dark and light, at both window sizes.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { createHash, generateKeyPairSync, sign } from "node:crypto";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { assertNoPathCutAtEverySize } from "./layout.mjs";
import { LONG, newWatchedPage, screenshotBothThemes, startStudio, temporaryFolder, WINDOW_SIZES } from "./support.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const OFFERED_VERSION = "9.0.0";

let studio;
let host;
let page;
let problems;
let updateServer;

// ---- a minisign key pair, written as update manifests carry keys and signatures -------------

function minisignKey(keyId) {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const line = Buffer.concat([Buffer.from("Ed"), Buffer.from(keyId), raw]).toString("base64");
  const setting = Buffer.from(`untrusted comment: minisign public key\n${line}\n`).toString("base64");
  const signFile = (bytes, comment) => {
    const digest = createHash("blake2b512").update(bytes).digest();
    const signature = sign(null, digest, privateKey);
    const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
    const text = [
      "untrusted comment: signature",
      Buffer.concat([Buffer.from("ED"), Buffer.from(keyId), signature]).toString("base64"),
      `trusted comment: ${comment}`,
      global.toString("base64"),
      "",
    ].join("\n");
    return Buffer.from(text).toString("base64");
  };
  return { setting, sign: signFile };
}

/** The local update server, with a certificate made for 127.0.0.1; gives its origin. */
async function startUpdateServer(folder) {
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2", "-keyout", join(folder, "key.pem"), "-out", join(folder, "ca.pem"),
  ], { stdio: "ignore" });
  mkdirSync(join(folder, "www"));
  updateServer = spawn("python3", [join(here, "..", "support", "update_server.py"), "--root", join(folder, "www"), "--cert",
    join(folder, "ca.pem"), "--key", join(folder, "key.pem")], { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    createInterface({ input: updateServer.stdout }).once("line", resolve);
    updateServer.once("exit", (code) => reject(new Error(`update server ended with ${code}`)));
  });
  assert.match(line, /^PORT \d+$/);
  return `https://127.0.0.1:${line.slice(5)}`;
}

/** A release newer than the program, whose package is signed with a key the program does not trust. */
function publishForgedRelease(folder, origin) {
  const trusted = minisignKey("TRUSTED1");
  const forger = minisignKey("TRUSTED1");
  const pkg = Buffer.from("#!/bin/sh\nexit 0\n");
  mkdirSync(join(folder, "www", "updates"));
  writeFileSync(join(folder, "www", "zorvell.run"), pkg);
  const manifest = {
    version: OFFERED_VERSION,
    notes: "Nouvelle version du studio.",
    pub_date: "2026-12-01T08:30:00Z",
    platforms: {
      "linux-x86_64": { url: `${origin}/zorvell.run`, signature: forger.sign(pkg, `version:${OFFERED_VERSION}`) },
    },
  };
  writeFileSync(join(folder, "www", "updates", "latest.json"), JSON.stringify(manifest));
  return trusted.setting;
}

const field = (label) => page.locator("main").getByLabel(label, { exact: true });
const button = (name) => page.locator("main").getByRole("button", { name, exact: true });

async function renameStudio(name) {
  const settings = await host.invoke("get_studio_settings");
  await host.invoke("save_studio_settings", { settings: { ...settings, studioName: name } });
}

before(async () => {
  const updates = temporaryFolder("zv-studio-backup-updates-");
  const origin = await startUpdateServer(updates);
  const key = publishForgedRelease(updates, origin);
  studio = await startStudio("studio-backup", {
    viewport: WINDOW_SIZES[0],
    hostArguments: [
      "--update-endpoint", `${origin}/updates/latest.json`, "--update-key", key, "--update-ca", join(updates, "ca.pem"),
    ],
  });
  host = studio.host;
  ({ page, problems } = await newWatchedPage(studio.session));
});

after(async () => {
  await studio?.close();
  updateServer?.kill("SIGTERM");
});

test("a backup is made, examined and restored, and the front end reloads on the restored catalogue", async () => {
  // A studio's deep folder, so that the paths shown take more than one line.
  const backups = join(temporaryFolder("zv-studio-backups-"), "SAUVEGARDES_ATELIER_KARNDEL", "DONNÉES_STUDIO_2026");
  mkdirSync(backups, { recursive: true });
  await renameStudio("Atelier Avant");
  await page.goto(host.pageUrl("/settings"));
  await page.getByRole("heading", { level: 1, name: "Paramètres studio" }).waitFor(LONG);
  await field("Nom du studio").waitFor(LONG);

  await host.answerNextDialog(backups);
  await button("Créer une sauvegarde…").click();
  const notice = page.locator("main").getByRole("status");
  await notice.getByText(/^Sauvegarde vérifiée : /).waitFor(LONG);
  const [backup] = readdirSync(backups);
  assert.match(backup, /^studio-backup-[0-9a-f-]{36}$/);
  assert.equal(await notice.textContent(), `Sauvegarde vérifiée : ${join(backups, backup)}`);
  assert.deepEqual(readdirSync(join(backups, backup)).sort(), ["manifest.json", "studio.db"]);

  await renameStudio("Atelier Après");
  await host.answerNextDialog(join(backups, backup));
  await button("Examiner une sauvegarde…").click();
  await page.getByText("0 projet(s), 0 brouillon(s), 0 journal(aux). Schéma 4.").waitFor(LONG);
  await page.getByText(join(backups, backup), { exact: true }).waitFor(LONG);
  assert.ok((await assertNoPathCutAtEverySize(page)) > 0, "the backup's path takes more than one line");
  await screenshotBothThemes(page, "studio-backup-preview");

  await button("Restaurer cette sauvegarde…").click();
  await page.getByRole("dialog").getByText("Remplacer les données studio ?").waitFor(LONG);
  await page.getByRole("dialog").getByRole("button", { name: "Restaurer les données" }).click();
  const restored = page.locator("main").getByRole("status").getByText(/^Restauration vérifiée\. État précédent conservé dans /);
  await restored.waitFor(LONG);
  await field("Nom du studio").waitFor(LONG);
  assert.equal(await field("Nom du studio").inputValue(), "Atelier Avant");
  const keptIn = /conservé dans (.*)\.$/.exec(await restored.textContent())[1];
  assert.match(keptIn, /\/com\.karndel\.zorvell\/before-restore-[0-9a-f-]{36}$/);
  assert.deepEqual(readdirSync(keptIn).sort(), ["incoming", "prepared.db", "previous.db"]);
  assert.deepEqual(readdirSync(join(keptIn, "incoming")).sort(), ["manifest.json", "studio.db"]);
  await assertNoPathCutAtEverySize(page);
  await screenshotBothThemes(page, "studio-backup-restored");

  // The notice is shown once: the next opening of the page has none.
  await page.reload();
  await field("Nom du studio").waitFor(LONG);
  assert.equal(await page.locator("main").getByRole("status").count(), 0);
});

test("an update is offered by the server and refused because its signature is wrong", async () => {
  await button("Rechercher une mise à jour").click();
  await page.getByText(`Version ${OFFERED_VERSION} disponible (installée : 0.2.4).`).waitFor(LONG);
  await page.getByText("Nouvelle version du studio.").waitFor(LONG);
  await button(`Installer la version ${OFFERED_VERSION}…`).click();
  await page.getByRole("dialog").getByRole("button", { name: "Installer et relancer" }).click();
  const alert = page.locator("main").getByRole("alert");
  await alert.getByText("La mise à jour proposée n’est pas authentique : elle a été refusée.").waitFor(LONG);
  await alert.getByText("Détail technique").click();
  assert.match(await alert.locator("pre").textContent(), /signature faite avec une autre clé|signature du paquet invalide/);
  assert.equal(await button("Rechercher une mise à jour").isEnabled(), true);
  await screenshotBothThemes(page, "studio-update-refused");
  assert.deepEqual(problems, []);
});
