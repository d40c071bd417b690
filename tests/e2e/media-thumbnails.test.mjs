// A project's media tab with 2,000 catalogued pictures, through the real front end served by the
// test host, in Debian's Chromium: the pictures are hard links to four small camera-like JPEGs made
// once by ImageMagick, each under its own name, catalogued by the tab's own import. The walk pages
// through the grid and checks what the user feels: the tiles in view are asked first (also after a
// scroll), a file is asked once, and a page seen before is drawn at once from memory. The long
// tasks of the page and the lag of the wheel while thumbnails arrive are printed as figures.
// Screenshots dark and light at both window sizes. Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { linkSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { assertOneLeftEdgeAtEverySize } from "./layout.mjs";
import { createTestProject, LONG, newWatchedPage, screenshotBothThemes, startStudio, waitFor, WINDOW_SIZES } from "./support.mjs";

const PICTURES = 2000;
const WINDOW = 120;
const BATCH = 8;

let studio;
let host;
let page;
let problems;
let project;
let rushes;
/** Every thumbnail the page asked for, in order: the file name and whether it was held. */
const asked = [];
let holding = false;
const held = [];

const main = () => page.locator("main");

/** Four camera-sized frames would make the walk slow: small ones, with a camera's grain. */
function makeSeeds(folder) {
  const tones = ["navy-orange", "teal-gold", "plum-wheat", "olive-salmon"];
  return tones.map((tone, index) => {
    const name = join(folder, `seed-${index}.jpg`);
    execFileSync("convert", ["-size", "640x427", `gradient:${tone}`, "-attenuate", "0.3", "+noise", "Gaussian", "-quality", "88", name]);
    return name;
  });
}

/** The names of the tiles now inside the grid's scrolling area, in the grid's order. */
function tilesInView() {
  return page.evaluate(() => {
    const area = document.querySelector("main .max-h-\\[460px\\]").getBoundingClientRect();
    return Array.from(document.querySelectorAll("main .max-h-\\[460px\\] button[title]"))
      .filter((tile) => {
        const box = tile.getBoundingClientRect();
        return box.bottom > area.top && box.top < area.bottom;
      })
      .map((tile) => tile.title.split(" — ")[0]);
  });
}

/** The names of the grid's tiles that show a picture. */
function tilesWithPicture() {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll("main .max-h-\\[460px\\] button[title]"))
      .filter((tile) => tile.querySelector("img[src^='data:image/jpeg;base64,']"))
      .map((tile) => tile.title.split(" — ")[0]),
  );
}

const pictureName = (index) => `IMG_${String(index + 1).padStart(4, "0")}.JPG`;
const windowNames = (start) => Array.from({ length: WINDOW }, (_, i) => pictureName(start + i));

/** The long tasks of the page since the last call, as durations in milliseconds. */
function takeLongTasks() {
  return page.evaluate(() => window.__longTasks.splice(0).map((task) => Math.round(task.duration)));
}

function figures(t, what, durations) {
  const longest = durations.length > 0 ? Math.max(...durations) : 0;
  t.diagnostic(`${what}: ${durations.length} long task(s) over 50 ms, longest ${longest} ms`);
}

before(async () => {
  studio = await startStudio("media-thumbnails", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  project = await createTestProject(host, {
    coupleName: "Lina & Théo",
    eventDate: "2025-07-05",
    location: "Annecy",
    studioPrefix: "zv-media-thumbnails-studio-",
  });
  rushes = join(project.mainFolder, "02_RUSHS", "PHOTO");
  const seedFolder = join(project.mainFolder, "seeds");
  mkdirSync(seedFolder);
  const seeds = makeSeeds(seedFolder);
  for (let i = 0; i < PICTURES; i++) linkSync(seeds[i % seeds.length], join(rushes, pictureName(i)));

  ({ page, problems } = await newWatchedPage(studio.session));
  await page.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries())).observe({ type: "longtask" });
  });
  await page.route("**/__zv/invoke", (route) => {
    const call = route.request().postDataJSON();
    if (call?.cmd !== "get_media_thumbnail") return route.continue();
    asked.push(call.args.filePath.split("/").pop());
    if (holding) held.push(route);
    else return route.continue();
  });
});

after(async () => {
  await studio?.close();
});

async function releaseHeld() {
  holding = false;
  for (const route of held.splice(0)) await route.continue();
}

test("2,000 pictures are catalogued and the first window shows 120 of them", async () => {
  await page.goto(host.pageUrl(`/projects/${project.id}`).replace("?", "?tab=M%C3%A9dias&"));
  await main().getByText("Aucun média importé", { exact: true }).waitFor(LONG);
  await host.answerNextDialog(rushes);
  await main().getByRole("button", { name: "Importer un dossier…" }).first().click();
  await main().getByText(`Scan terminé : ${PICTURES} fichier(s) trouvés, ${PICTURES} nouveaux, 0 modifiés, 0 disparus.`, { exact: true }).waitFor(LONG);
  await main().getByRole("button", { name: `Tous (${PICTURES})`, exact: true }).waitFor();
  await main().getByText(new RegExp(`^${WINDOW} / ${PICTURES} affiché\\(s\\) — ${PICTURES} fichier\\(s\\), `)).waitFor();
  // The tiles in view are asked first; the whole window is asked once each.
  const firstInView = await tilesInView();
  await waitFor(async () => (await tilesWithPicture()).length === WINDOW, "the first window's pictures");
  assert.ok(firstInView.length >= BATCH, `tiles in view: ${firstInView.length}`);
  assert.deepEqual(asked.slice(0, BATCH), firstInView.slice(0, BATCH));
  assert.deepEqual([...asked].sort(), windowNames(0).sort());
});

test("the next page asks its tiles in view first and each file once", async (t) => {
  await takeLongTasks();
  asked.length = 0;
  await main().getByRole("button", { name: "Page suivante" }).click();
  await main().getByTitle(new RegExp(`^${pictureName(WINDOW)} — `)).waitFor();
  const inView = await tilesInView();
  assert.equal(inView[0], pictureName(WINDOW), "a new page starts at its top");
  await waitFor(async () => (await tilesWithPicture()).length === WINDOW, "the second window's pictures");
  figures(t, "second page, from the click to its last picture", await takeLongTasks());
  assert.deepEqual(asked.slice(0, BATCH), inView.slice(0, BATCH));
  assert.deepEqual([...asked].sort(), windowNames(WINDOW).sort());
});

test("tiles scrolled into view while a page loads are asked before the rest", async (t) => {
  asked.length = 0;
  holding = true;
  await main().getByRole("button", { name: "Page suivante" }).click();
  await waitFor(() => held.length === BATCH, "the first batch of the third page");
  // The wheel takes the list to its end while the first answers are still on their way.
  const area = main().locator(".max-h-\\[460px\\]");
  await area.evaluate((element) => {
    window.__wheelLags = [];
    let wheelAt = null;
    element.addEventListener("wheel", (event) => (wheelAt ??= event.timeStamp), { passive: true });
    element.addEventListener("scroll", () => {
      if (wheelAt === null) return;
      requestAnimationFrame(() => {
        window.__wheelLags.push(performance.now() - wheelAt);
        wheelAt = null;
      });
    });
  });
  const box = await area.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let step = 0; step < 40 && !(await area.evaluate((e) => e.scrollTop + e.clientHeight >= e.scrollHeight - 1)); step++) {
    await page.mouse.wheel(0, 400);
  }
  const bottom = await tilesInView();
  assert.ok(bottom.includes(pictureName(3 * WINDOW - 1)), `tiles in view after the wheel: ${bottom.join(", ")}`);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await releaseHeld();
  await waitFor(() => asked.length >= 2 * BATCH, "the second batch of the third page");
  const firstBatch = asked.slice(0, BATCH);
  const secondBatch = asked.slice(BATCH, 2 * BATCH);
  assert.deepEqual(firstBatch, windowNames(2 * WINDOW).slice(0, BATCH));
  for (const name of secondBatch) assert.ok(bottom.includes(name), `${name} asked while out of view; in view: ${bottom.join(", ")}`);
  await waitFor(async () => (await tilesWithPicture()).length === WINDOW, "the third window's pictures");
  const lags = await page.evaluate(() => window.__wheelLags.map(Math.round));
  t.diagnostic(`wheel steps while the page loaded: ${lags.length}, lag from the wheel to the frame after its scroll: ${lags.join(", ")} ms`);
  figures(t, "third page, with the wheel", await takeLongTasks());
  assert.deepEqual([...asked].sort(), windowNames(2 * WINDOW).sort());
});

test("a page seen before is drawn at once without asking the core again", async () => {
  asked.length = 0;
  // No frame shows a tile of that page without its picture.
  const drawn = await main()
    .getByRole("button", { name: "Page précédente" })
    .evaluate(
      (button, first) =>
        new Promise((resolve) => {
          button.click();
          const look = () => {
            const tiles = Array.from(document.querySelectorAll("main .max-h-\\[460px\\] button[title]"));
            if (!tiles[0]?.title.startsWith(`${first} — `)) return requestAnimationFrame(look);
            resolve(tiles.filter((tile) => tile.querySelector("img")).length);
          };
          look();
        }),
      pictureName(WINDOW),
    );
  assert.equal(drawn, WINDOW);
  assert.deepEqual((await tilesWithPicture()).sort(), windowNames(WINDOW).sort());
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
  assert.deepEqual(asked, []);
});

test("the grid of pictures, dark and light, at both window sizes", async () => {
  await assertOneLeftEdgeAtEverySize(page);
  await screenshotBothThemes(page, "project-media-grid", { whole: false });
  assert.deepEqual(problems, []);
});
