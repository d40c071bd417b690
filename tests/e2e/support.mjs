// What every browser walk needs: temporary folders, the test host started on a fresh data folder
// and spoken to with its token, Debian's Chromium driven by playwright-core, the page's errors
// collected, bounded waits on the core, themes and screenshots. The browser runs in French.
// Environment: ZORVELL_TESTHOST (the program), ZORVELL_FRONTEND (frontend/, for its packages) and,
// optionally, ZORVELL_SCREENSHOTS (where screenshots go; the system's temp folder without it).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as delay } from "node:timers/promises";

const require = createRequire(join(process.env.ZORVELL_FRONTEND, "package.json"));
const { chromium } = require("playwright-core");

/** Generous bound for anything the core does on real files. */
export const LONG = { timeout: 60_000 };

const screenshots = process.env.ZORVELL_SCREENSHOTS ?? join(tmpdir(), "zorvell-e2e-screenshots");
const folders = [];

export function temporaryFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  folders.push(folder);
  return folder;
}

function removeTemporaryFolders() {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
}

/** The running test host: its origin, its token, and the calls a test makes to it. */
export class TestHost {
  constructor(child, origin, token) {
    this.child = child;
    this.origin = origin;
    this.token = token;
  }

  /**
   * Starts the program on its own data folder and reads its first line: origin and token. The
   * arguments are the test host's own options (the update server under test).
   */
  static start(dataFolder, hostArguments = []) {
    const child = spawn(process.env.ZORVELL_TESTHOST, hostArguments, {
      env: { ...process.env, XDG_CONFIG_HOME: dataFolder },
      stdio: ["ignore", "pipe", "inherit"],
    });
    return new Promise((resolve, reject) => {
      const lines = createInterface({ input: child.stdout });
      lines.once("line", (line) => {
        const match = /^ZORVELL_TESTHOST (\S+) ([0-9a-f]{64})$/.exec(line);
        if (match) resolve(new TestHost(child, match[1], match[2]));
        else reject(new Error(`unexpected first line: ${line}`));
      });
      child.once("exit", (code) => reject(new Error(`test host ended with ${code}`)));
    });
  }

  /** The address of a page route, with the token that arms the page's bridge. */
  pageUrl(path = "/") {
    return `${this.origin}${path}?token=${this.token}`;
  }

  async post(path, body) {
    const response = await fetch(`${this.origin}${path}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Zorvell-Token": this.token },
      body: JSON.stringify(body),
    });
    assert.ok(response.ok, `${path} answered ${response.status}`);
    return response;
  }

  async get(path) {
    const response = await fetch(`${this.origin}${path}?token=${this.token}`);
    assert.ok(response.ok, `${path} answered ${response.status}`);
    return response.json();
  }

  /** A command called from the test itself, as the page would call it. */
  async invoke(cmd, args = {}) {
    const reply = await (await this.post("/__zv/invoke", { cmd, args })).json();
    if (!reply.ok) throw new Error(reply.error);
    return reply.value;
  }

  /** {"destroyed": bool}: whether the page has destroyed its window. */
  state() {
    return this.get("/__zv/test/state");
  }

  /** The answer the next open dialog gives: a path, a list of paths, or null (cancelled). */
  async answerNextDialog(answer) {
    await this.post("/__zv/test/dialog", answer);
  }

  /** The options of every open dialog so far, oldest first. */
  dialogsOpened() {
    return this.get("/__zv/test/dialogs");
  }

  /** The user asks to close the window. */
  async requestClose() {
    await this.post("/__zv/test/close", null);
  }

  stop() {
    this.child.kill("SIGTERM");
  }
}

// Chromium draws its date fields in the order of its own language, read from LANGUAGE on Linux
// and taken only when its French resources (Debian's chromium-l10n) are installed; without them it
// falls back to the US order silently.
const CHROMIUM_FRENCH = "/usr/lib/chromium/locales/fr.pak";

/**
 * Debian's Chromium, headless, on a fresh profile; never a downloaded browser. It runs in French,
 * as a studio's desktop window does: the dates' order, the language the page is asked for.
 */
function launchChromium(profileFolder, viewport) {
  assert.ok(existsSync(CHROMIUM_FRENCH), `${CHROMIUM_FRENCH} is missing: install chromium-l10n (tools/install-deps.sh)`);
  return chromium.launchPersistentContext(profileFolder, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    locale: "fr-FR",
    env: { ...process.env, LANGUAGE: "fr" },
    ...(viewport ? { viewport } : {}),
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
}

/**
 * The test host and a browser beside it, both on folders of their own named after the walk.
 * `close` ends both and removes every temporary folder made meanwhile.
 */
export async function startStudio(name, { viewport, hostArguments } = {}) {
  const host = await TestHost.start(temporaryFolder(`zv-${name}-data-`), hostArguments);
  const session = await launchChromium(temporaryFolder(`zv-${name}-chromium-`), viewport);
  return {
    host,
    session,
    async close() {
      await session.close();
      host.stop();
      removeTemporaryFolders();
    },
  };
}

/** A new tab whose page errors and console errors are collected in `problems`. */
export async function newWatchedPage(session) {
  const page = await session.newPage();
  const problems = [];
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text());
  });
  page.on("pageerror", (error) => problems.push(error.message));
  return { page, problems };
}

/** Polls until the condition gives a truthy value; a bounded wait, never an assertion on time. */
export async function waitFor(condition, what, timeout = LONG.timeout) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`still waiting for ${what}`);
    await delay(50);
  }
}

export async function setTheme(page, theme) {
  const toggle = page.getByRole("button", { name: /^Basculer en mode/ });
  const current = await page.evaluate(() => document.documentElement.dataset.theme);
  if (current !== theme) await toggle.click();
  await page.waitForFunction((expected) => document.documentElement.dataset.theme === expected, theme);
  // The colours fade from one theme to the other: a picture taken meanwhile mixes both.
  await page.evaluate(() =>
    Promise.all(document.getAnimations().filter((animation) => animation instanceof CSSTransition).map((animation) => animation.finished.catch(() => undefined))),
  );
}

/** The windows every page is looked at in: a common laptop screen and a small one. */
export const WINDOW_SIZES = [
  { width: 1280, height: 800 },
  { width: 1080, height: 680 },
];

/**
 * The whole page: the window grows to the height of the scrolling column for the picture. With
 * `whole` false, only what the window shows, as the user sees it.
 */
export async function screenshot(page, name, { whole = true } = {}) {
  mkdirSync(screenshots, { recursive: true });
  const viewport = page.viewportSize();
  const height = whole ? await page.evaluate(() => document.querySelector("main")?.parentElement?.scrollHeight ?? 0) : 0;
  await page.setViewportSize({ width: viewport.width, height: Math.max(viewport.height, height) });
  await page.screenshot({ path: join(screenshots, `${name}.png`) });
  await page.setViewportSize(viewport);
}

/**
 * The same page in both themes at each window size, named "{name}-{theme}-{width}x{height}"; the
 * page ends dark, in the window it had.
 */
export async function screenshotBothThemes(page, name, { sizes = WINDOW_SIZES, whole = true } = {}) {
  const viewport = page.viewportSize();
  for (const size of sizes) {
    await page.setViewportSize(size);
    for (const theme of ["dark", "light"]) {
      await setTheme(page, theme);
      await screenshot(page, `${name}-${theme}-${size.width}x${size.height}`, { whole });
    }
  }
  await setTheme(page, "dark");
  await page.setViewportSize(viewport);
}

/**
 * A wedding project made through the core, its parent a fresh temporary folder named by
 * `studioPrefix`; only the couple, the date, the place and what the walk needs are given.
 */
export function createTestProject(host, { coupleName, eventDate, location, studioPrefix, packageName = "Essentiel", hasAlbum = false }) {
  return host.invoke("create_project_structure", {
    input: {
      coupleName,
      eventDate,
      location,
      eventType: "Mariage",
      packageName,
      photographer: "",
      videographer: "",
      assistants: "",
      hasDrone: false,
      hasLiveTeaser: false,
      hasAlbum,
      contractLink: "",
      notes: "",
      parentDir: temporaryFolder(studioPrefix),
    },
  });
}

/** JPEG pictures written by ImageMagick into the folder, each `{ name, made }` from its own arguments. */
export function makePictures(folder, pictures) {
  for (const { name, made } of pictures) {
    execFileSync("convert", [...made, "-quality", "90", name], { cwd: folder });
  }
}

/** The toasts shown, newest last. */
export const toasts = (page) => page.locator('[aria-live="polite"]');

/** Waits for a toast with the title and, when given, the message. */
export async function waitForToast(page, title, message) {
  const toast = toasts(page).locator("div").filter({ has: page.getByText(title, { exact: true }) });
  await (message === undefined ? toast.first() : toast.getByText(message, { exact: true }).first()).waitFor(LONG);
}

/** Opens a page from the sidebar and waits for its heading. */
export async function openTool(page, label, title = label) {
  await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("link", { name: label }).click();
  await page.getByRole("heading", { level: 1, name: title }).waitFor(LONG);
}

/** Takes the active project's photo rushes as the page's folder and waits until it is shown. */
export async function takeProjectPhotos(page, rushes) {
  await page.getByRole("button", { name: "Photos du projet" }).first().click();
  await page.locator("main").getByText(rushes, { exact: true }).waitFor();
}

/** The header's project picker, opened on a fresh load of the page: the button and its list. */
export async function openProjectPicker(page, host) {
  await page.goto(host.pageUrl());
  const picker = page.getByTitle("Projet actif — contexte de travail des modules");
  await picker.getByText("Aucun projet", { exact: true }).waitFor(LONG);
  await picker.click();
  return { picker, list: page.getByRole("listbox", { name: "Projet actif" }) };
}
