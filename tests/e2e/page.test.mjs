// The real front end, served by the test host, in Debian's Chromium driven by playwright-core.
// Environment: ZORVELL_TESTHOST (the program), ZORVELL_FRONTEND (frontend/, for its packages).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

const require = createRequire(join(process.env.ZORVELL_FRONTEND, "package.json"));
const { chromium } = require("playwright-core");

let host;
let origin;
let token;
let session;
const folders = [];

function temporaryFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  folders.push(folder);
  return folder;
}

function startTestHost() {
  const child = spawn(process.env.ZORVELL_TESTHOST, [], {
    env: { ...process.env, XDG_CONFIG_HOME: temporaryFolder("zv-e2e-data-") },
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

before(async () => {
  ({ child: host, origin, token } = await startTestHost());
  // A fresh profile each run; Debian's Chromium, never a downloaded browser.
  session = await chromium.launchPersistentContext(temporaryFolder("zv-e2e-chromium-"), {
    executablePath: "/usr/bin/chromium",
    headless: true,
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
});

after(async () => {
  await session?.close();
  host?.kill("SIGTERM");
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

async function openPage(path) {
  const page = await session.newPage();
  const problems = [];
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(error.message));
  await page.goto(`${origin}${path}`);
  return { page, problems };
}

test("the page reaches the core through the test host's bridge", async () => {
  const { page, problems } = await openPage(`/?token=${token}`);
  // The dashboard's engine tile reads "Prêt" once `ping` has been answered by the core.
  await page.getByText("Prêt", { exact: true }).waitFor();
  assert.equal(await page.title(), "Zorvell Karndel");
  assert.deepEqual(problems, []);
  await page.close();
});

test("a reload on a route keeps the page and its bridge", async () => {
  const { page, problems } = await openPage(`/?token=${token}`);
  await page.getByText("Prêt", { exact: true }).waitFor();
  await page.goto(`${origin}/modules/portfolio`);
  await page.getByRole("heading", { name: "Sélecteur de Portfolio" }).waitFor();
  await page.goto(`${origin}/`);
  await page.getByText("Prêt", { exact: true }).waitFor();
  assert.deepEqual(problems, []);
  await page.close();
});

test("without the token the page says the core is offline", async () => {
  const { page } = await openPage("/");
  await page.getByText("Hors ligne", { exact: true }).waitFor();
  await page.close();
});
