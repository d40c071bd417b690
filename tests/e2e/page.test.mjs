// The real front end, served by the test host, in Debian's Chromium driven by playwright-core.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { newWatchedPage, startStudio } from "./support.mjs";

let studio;

before(async () => {
  studio = await startStudio("e2e");
});

after(async () => {
  await studio?.close();
});

async function openPage(url) {
  const opened = await newWatchedPage(studio.session);
  await opened.page.goto(url);
  return opened;
}

test("the page reaches the core through the test host's bridge", async () => {
  const { page, problems } = await openPage(studio.host.pageUrl());
  // The dashboard's engine tile reads "Prêt" once `ping` has been answered by the core.
  await page.getByText("Prêt", { exact: true }).waitFor();
  assert.equal(await page.title(), "Zorvell Karndel");
  assert.deepEqual(problems, []);
  await page.close();
});

test("a reload on a route keeps the page and its bridge", async () => {
  const { page, problems } = await openPage(studio.host.pageUrl());
  await page.getByText("Prêt", { exact: true }).waitFor();
  await page.goto(`${studio.host.origin}/modules/portfolio`);
  await page.getByRole("heading", { name: "Sélecteur de Portfolio" }).waitFor();
  await page.goto(`${studio.host.origin}/`);
  await page.getByText("Prêt", { exact: true }).waitFor();
  assert.deepEqual(problems, []);
  await page.close();
});

test("without the token the page says the core is offline", async () => {
  const { page } = await openPage(`${studio.host.origin}/`);
  await page.getByText("Hors ligne", { exact: true }).waitFor();
  await page.close();
});
