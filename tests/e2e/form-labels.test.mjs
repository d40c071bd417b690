// Every form of every page, in Debian's Chromium against the test host: each caption stands right
// above its field or right beside it, at the window's smallest width and at a common laptop's, so
// that no caption stays behind at the end of a line while its field wraps to the next. The pages
// are those of the side bar, read from the page itself, and a project's own page; the forms that
// appear only once a page holds pictures or a client are given them first. Screenshots of each page
// at both sizes go to the screenshots folder.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { createTestProject, LONG, makePictures, newWatchedPage, openProjectPicker, screenshot, startStudio, takeProjectPhotos, WINDOW_SIZES } from "./support.mjs";

const COUPLE = "Inès & Paul";

const PICTURES = [
  { name: "IMG_0301.jpg", made: ["-seed", "31", "-size", "900x600", "plasma:tomato-steelblue"] },
  { name: "IMG_0302.jpg", made: ["-seed", "32", "-size", "600x900", "plasma:gold-seagreen"] },
];

/** How far, at most, a caption may stand from its field: a small gap, not a line or a column away. */
const MOST_GAP = 12;

// The smallest window first: the one where the rows of options wrap.
const SIZES = [...WINDOW_SIZES].sort((one, other) => one.width - other.width);

let studio;
let host;
let page;
let problems;
let project;
let rushes;

before(async () => {
  studio = await startStudio("form-labels", { viewport: SIZES[0] });
  host = studio.host;
  project = await createTestProject(host, { coupleName: COUPLE, eventDate: "2025-06-14", location: "Annecy", studioPrefix: "zv-form-labels-studio-" });
  rushes = join(project.mainFolder, "02_RUSHS", "PHOTO");
  makePictures(rushes, PICTURES);
  ({ page, problems } = await newWatchedPage(studio.session));
  const { picker, list } = await openProjectPicker(page, host);
  await list.getByRole("option", { name: `${COUPLE} 2025-06-14 · Annecy` }).click();
  await picker.getByText(COUPLE, { exact: true }).waitFor();
});

after(async () => {
  await studio?.close();
});

/** The project's photos analysed by the page's own button, until the control that follows shows. */
async function analyseProjectPhotos(button, shown) {
  await takeProjectPhotos(page, rushes);
  await page.getByRole("button", { name: button }).click();
  await shown().waitFor(LONG);
}

// The forms that a page shows only once it holds something, and how the walk gives it that.
const FILL_BEFORE_MEASURING = {
  "/modules/portfolio": () => analyseProjectPhotos("Analyser les photos", () => page.getByRole("combobox", { name: "Tri", exact: true })),
  "/modules/album": () => analyseProjectPhotos("Préparer l'album", () => page.getByRole("spinbutton", { name: /Photos\/page/ })),
  "/modules/suivi-client": async () => {
    await page.getByLabel("Nom du couple (obligatoire)").fill(COUPLE);
    await page.getByRole("button", { name: "Ajouter", exact: true }).click();
    await page.getByRole("checkbox", { name: "envoyé" }).first().waitFor(LONG);
  },
};

/**
 * Measured in the page's column: each visible caption and the box of the field it names. A label
 * names its field by `for` or by holding it (then only its own words are measured, not the field
 * inside it); a field names its captions by `aria-labelledby`.
 */
function measureCaptions() {
  const FIELDS = "input, select, textarea, [role=slider], [role=spinbutton], [role=textbox], [role=combobox], [role=checkbox], [role=radio], [role=switch]";
  const shown = (box) => box.width > 0 && box.height > 0;
  const plain = (box) => ({ left: Math.round(box.left), top: Math.round(box.top), right: Math.round(box.right), bottom: Math.round(box.bottom) });
  const textBox = (caption, field) => {
    const range = document.createRange();
    const walker = document.createTreeWalker(caption, NodeFilter.SHOW_TEXT);
    const boxes = [];
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      if (field.contains(node) || node.data.trim() === "") continue;
      range.selectNodeContents(node);
      boxes.push(...Array.from(range.getClientRects()).filter(shown));
    }
    if (boxes.length === 0) return null;
    return {
      left: Math.min(...boxes.map((box) => box.left)),
      top: Math.min(...boxes.map((box) => box.top)),
      right: Math.max(...boxes.map((box) => box.right)),
      bottom: Math.max(...boxes.map((box) => box.bottom)),
      width: 1,
      height: 1,
    };
  };
  const pairs = [];
  const add = (caption, captionBox, field) => {
    const fieldBox = field.getBoundingClientRect();
    if (captionBox === null || !shown(captionBox) || !shown(fieldBox)) return;
    pairs.push({ caption: caption.textContent.trim(), field: field.outerHTML.slice(0, 80), captionBox: plain(captionBox), fieldBox: plain(fieldBox) });
  };
  const main = document.querySelector("main");
  for (const label of main.querySelectorAll("label")) {
    const field = label.control;
    if (!field) continue;
    if (label.contains(field)) add(label, textBox(label, field), field);
    else add(label, label.getBoundingClientRect(), field);
  }
  for (const field of main.querySelectorAll(`:is(${FIELDS})[aria-labelledby]`)) {
    for (const id of field.getAttribute("aria-labelledby").split(/\s+/)) {
      const caption = document.getElementById(id);
      if (caption && !caption.contains(field)) add(caption, caption.getBoundingClientRect(), field);
    }
  }
  return pairs;
}

/** Above its field in one column, or beside it in one row, with no more than a small gap between. */
function standsByItsField({ captionBox: caption, fieldBox: field }) {
  const across = Math.min(caption.right, field.right) - Math.max(caption.left, field.left);
  const down = Math.min(caption.bottom, field.bottom) - Math.max(caption.top, field.top);
  const aboveInColumn = across > 0 && caption.top <= field.top && -down <= MOST_GAP;
  const besideInRow = down > 0 && -across <= MOST_GAP;
  return aboveInColumn || besideInRow;
}

/** The page's captions, once they have stopped coming (settings and lists arrive from the core). */
async function settledCaptions() {
  let previous = null;
  for (let reads = 0; reads < 100; reads += 1) {
    const pairs = await page.evaluate(measureCaptions);
    const shape = JSON.stringify(pairs.map(({ caption }) => caption));
    if (shape === previous) return pairs;
    previous = shape;
    await delay(150);
  }
  throw new Error("the page's captions kept changing");
}

/** A route as a screenshot's name: the project's page without its identifier, which changes each run. */
function pictureName(route) {
  if (route === "/") return "tableau-de-bord";
  if (route.startsWith("/projects/")) return "projet";
  return route.slice(1).replaceAll("/", "-");
}

/** The routes of the side bar as the page draws them, then the project's own page. */
async function routesOfThePage() {
  const links = page.getByRole("navigation", { name: "Navigation principale" }).getByRole("link");
  const routes = await links.evaluateAll((anchors) => anchors.map((anchor) => new URL(anchor.href).pathname));
  assert.ok(routes.length > 20, `the side bar's routes: ${routes}`);
  return [...routes, `/projects/${project.id}`];
}

test("every caption stands right above or right beside its field, at the smallest window and a laptop's", async (t) => {
  const measured = new Set();
  for (const route of await routesOfThePage()) {
    await t.test(route, async () => {
      await page.setViewportSize(SIZES[0]);
      await page.goto(host.pageUrl(route));
      await page.getByRole("heading", { level: 1 }).waitFor(LONG);
      await FILL_BEFORE_MEASURING[route]?.();
      const strays = [];
      for (const size of SIZES) {
        await page.setViewportSize(size);
        const pairs = await settledCaptions();
        pairs.forEach(({ caption }) => measured.add(caption));
        const away = pairs.filter((pair) => !standsByItsField(pair));
        strays.push(...away.map((pair) => ({ size: `${size.width}×${size.height}`, ...pair })));
        await screenshot(page, `form-labels-${pictureName(route)}-${size.width}x${size.height}`);
      }
      assert.deepEqual(strays, [], `captions away from their fields on ${route}`);
    });
  }
  // The rows of options, the captioned record forms, the captions holding their boxes and the
  // tool bars given pictures were all measured, or the walk would prove little.
  for (const caption of ["Préfixe SEO", "Preset web", "Formule de livraison", "Grand côté (px)", "Nom du studio", "Type d'événement", "Drone", "Tri", "Score min", "Photos/page", "envoyé"]) {
    assert.ok(measured.has(caption), `"${caption}" measured among ${[...measured].join(" | ")}`);
  }
  assert.deepEqual(problems, []);
});
