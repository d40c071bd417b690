// The borders and rings drawn on glass panels, as the page computes them in Debian's Chromium,
// against the test host: a toast of every tone (an album exported whole, in part and not at all, a
// film of even sound searched for loud moments) carries a 3 px left border of its tone in both
// themes while its other sides keep the raised glass border; the active album chapter shows its
// ring around its glass shadow; the close guard's banner is framed in danger; the header and the sidebar keep only their
// border toward the page.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { renameSync } from "node:fs";
import { join } from "node:path";
import { LONG, makePictures, newWatchedPage, openTool, setTheme, startStudio, temporaryFolder, toasts, WINDOW_SIZES } from "./support.mjs";

const THEMES = ["dark", "light"];
const PICTURES = [
  { name: "IMG_0301.jpg", made: ["-seed", "31", "-size", "600x400", "plasma:tomato-steelblue"] },
  { name: "IMG_0302.jpg", made: ["-size", "600x400", "gradient:navy-orange"] },
];

let studio;
let host;
let page;
let problems;
let pictures;

/** A colour written with the page's variables, as the page computes it in the theme it shows. */
function computedColour(colour) {
  return page.evaluate((value) => {
    const probe = document.createElement("div");
    probe.style.color = value;
    document.body.append(probe);
    const computed = getComputedStyle(probe).color;
    probe.remove();
    return computed;
  }, colour);
}

/** Width and colour of each side of an element's border. */
function borders(element) {
  return element.evaluate((node) => {
    const style = getComputedStyle(node);
    const side = (name) => ({ width: style.getPropertyValue(`border-${name}-width`), colour: style.getPropertyValue(`border-${name}-color`) });
    return { top: side("top"), right: side("right"), bottom: side("bottom"), left: side("left") };
  });
}

/** Every side `width` wide in `colour`, but for the sides given apart. */
async function framed(width, colour, apart = {}) {
  const side = { width, colour: await computedColour(colour) };
  const sides = { top: side, right: side, bottom: side, left: side };
  for (const [name, [sideWidth, sideColour]] of Object.entries(apart)) {
    sides[name] = { width: sideWidth, colour: await computedColour(sideColour) };
  }
  return sides;
}

/** The shadows of an element's computed box shadow, one text each. */
function shadows(element) {
  return element.evaluate((node) => getComputedStyle(node).boxShadow.split(/,(?![^(]*\))\s*/));
}

/** The toast with this title, once shown. */
async function shownToast(title) {
  const toast = toasts(page).locator(":scope > div").filter({ has: page.getByText(title, { exact: true }) }).first();
  await toast.waitFor(LONG);
  return toast;
}

/** The toast's left border takes the tone's colour in both themes; its other sides stay glass. */
async function assertToastTone(title, token) {
  const toast = await shownToast(title);
  for (const theme of THEMES) {
    await setTheme(page, theme);
    const expected = await framed("1px", "var(--glass-border-raised)", { left: ["3px", `var(--color-${token})`] });
    assert.deepEqual(await borders(toast), expected, `"${title}" in the ${theme} theme`);
  }
  await setTheme(page, "dark");
}

async function exportAlbum(destination) {
  await host.answerNextDialog(destination);
  await page.getByRole("button", { name: "Exporter l'album…" }).click();
}

/** Puts a picture of the album's folder out of its reach. */
function takeAway(name) {
  renameSync(join(pictures, name), join(temporaryFolder("zv-glass-aside-"), name));
}

/** A film of even sound, as a camera would give: nothing stands out of it. */
function makeEvenFilm() {
  const file = join(temporaryFolder("zv-glass-film-"), "discours.mp4");
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", "-y",
    "-f", "lavfi", "-i", "testsrc=size=160x90:rate=5:duration=20", "-f", "lavfi", "-i", "aevalsrc=exprs='0.3*sin(2*PI*440*t)':s=48000:c=stereo:d=20",
    "-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", file]);
  return file;
}

before(async () => {
  pictures = temporaryFolder("zv-glass-pictures-");
  makePictures(pictures, PICTURES);
  studio = await startStudio("glass-borders", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  ({ page, problems } = await newWatchedPage(studio.session));
  await page.goto(host.pageUrl());
});

after(async () => {
  await studio?.close();
});

test("the header and the sidebar keep only their border toward the page", async () => {
  const navigation = page.getByRole("navigation", { name: "Navigation principale" });
  for (const theme of THEMES) {
    await setTheme(page, theme);
    const none = ["0px", "var(--glass-border)"];
    const header = await framed("1px", "var(--glass-border)", { top: none, right: none, left: none });
    const sidebar = await framed("1px", "var(--glass-border)", { top: none, bottom: none, left: none });
    assert.deepEqual(await borders(page.getByRole("banner")), header, `header, ${theme} theme`);
    assert.deepEqual(await borders(page.locator("aside", { has: navigation })), sidebar, `sidebar, ${theme} theme`);
  }
  await setTheme(page, "dark");
});

test("the album's active chapter shows its ring over the glass", async () => {
  await openTool(page, "Sélecteur d'Album", "Sélecteur Intelligent d'Album");
  await host.answerNextDialog(pictures);
  await page.getByRole("button", { name: "Choisir un dossier…" }).click();
  await page.getByText("Brouillon enregistré", { exact: true }).waitFor(LONG);
  await page.getByRole("button", { name: "Préparer l'album" }).click();
  await page.getByText(`Réservoir — ${PICTURES.length} photo(s) disponibles`, { exact: true }).waitFor(LONG);
  await page.getByRole("button", { name: "Remplissage auto" }).click();
  await page.getByText("Réservoir — 0 photo(s) disponibles", { exact: true }).waitFor();

  const chapter = (state) => page.getByRole("button", { name: state, exact: true }).first().locator("xpath=ancestor::section[1]");
  for (const theme of THEMES) {
    await setTheme(page, theme);
    const ring = `${await computedColour("color-mix(in oklab, var(--color-accent) 60%, transparent)")} 0px 0px 0px 2px`;
    const active = await shadows(chapter("actif"));
    const other = await shadows(chapter("activer"));
    assert.ok(active.includes(ring), `${theme} theme: ${active}`);
    assert.ok(!other.includes(ring), `${theme} theme: ${other}`);
    // The ring is drawn around the glass: the drop shadow and the inner highlights stay.
    const glass = other.filter((part) => !part.startsWith("rgba(0, 0, 0, 0) 0px 0px 0px 0px"));
    assert.ok(glass.some((part) => part.endsWith("inset")) && glass.some((part) => !part.endsWith("inset")), `${theme} theme: ${other}`);
    for (const part of glass) assert.ok(active.includes(part), `${theme} theme: ${part} missing from ${active}`);
  }
  await setTheme(page, "dark");
});

test("a toast of every tone carries its tone on its left side", async () => {
  await exportAlbum(temporaryFolder("zv-glass-whole-"));
  await assertToastTone("Export terminé", "safe");

  takeAway(PICTURES[0].name);
  await exportAlbum(temporaryFolder("zv-glass-part-"));
  await assertToastTone("Export partiel", "warn");

  takeAway(PICTURES[1].name);
  await exportAlbum(temporaryFolder("zv-glass-none-"));
  await assertToastTone("Export échoué", "danger");

  // Information takes the accent colour.
  const film = makeEvenFilm();
  await openTool(page, "Sélecteur de Démo Vidéo");
  await host.answerNextDialog([film]);
  await page.getByRole("button", { name: "Choisir des vidéos…" }).click();
  await page.getByRole("button", { name: "Détecter les temps forts" }).click();
  await assertToastTone("Aucun temps fort détecté", "accent");
});

test("the close guard's banner is framed in danger", async () => {
  // A draft the core did not take raises the banner.
  await page.evaluate(() => window.dispatchEvent(new CustomEvent("zvkd-draft-error", { detail: "disque plein" })));
  const banner = page.getByRole("alert").filter({ hasText: "Brouillon non enregistré : disque plein" });
  await banner.waitFor();
  for (const theme of THEMES) {
    await setTheme(page, theme);
    const expected = await framed("1px", "color-mix(in oklab, var(--color-danger) 40%, transparent)");
    assert.deepEqual(await borders(banner), expected, `banner, ${theme} theme`);
  }
  await setTheme(page, "dark");
  assert.deepEqual(problems, []);
});
