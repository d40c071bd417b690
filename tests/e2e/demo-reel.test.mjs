// The demo reel selector through the real front end, served by the test host, in Debian's
// Chromium: wedding films made by ffmpeg (one with two loud seconds in its sound, one of even
// loudness, one that is no film at all) are chosen, a passage is typed by hand, the loud moments
// are suggested from the sound, a passage is removed, and the list is exported twice as CSV,
// checked byte for byte on disk. Screenshots dark and light at both window sizes.
// Environment: see support.mjs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assertOneLeftEdge } from "./layout.mjs";
import { LONG, newWatchedPage, screenshotBothThemes, startStudio, temporaryFolder, toasts, waitFor, waitForToast, WINDOW_SIZES } from "./support.mjs";

const TOOL = "Sélecteur de Démo Vidéo";
const CSV_HEADER = "fichier,debut,fin,type,note,score\n";

let studio;
let host;
let page;
let problems;
let films;

/** A 440 Hz tone at the level of each stretch [seconds, level], as an ffmpeg source. */
function tone(stretches) {
  let from = 0;
  const gates = stretches.map(([seconds, level]) => {
    const gate = `gte(t,${from})*lt(t,${from + seconds})*${level}`;
    from += seconds;
    return gate;
  });
  return `aevalsrc=exprs='(${gates.join("+")})*sin(2*PI*440*t)':s=48000:c=stereo:d=${from}`;
}

/** A small film: a test picture and the sound, AAC in MP4, as a camera would give. */
function makeFilm(folder, name, stretches) {
  const file = join(folder, name);
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-nostdin", "-y",
    "-f", "lavfi", "-i", "testsrc=size=160x90:rate=5:duration=20", "-f", "lavfi", "-i", tone(stretches),
    "-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", file]);
  return file;
}

function makeFilms() {
  const folder = temporaryFolder("zv-demo-films-");
  const ceremony = makeFilm(folder, "ceremonie.mp4", [[4, 0.05], [1, 0.9], [7, 0.05], [1, 0.6], [7, 0.05]]);
  const speech = makeFilm(folder, "discours.mp4", [[20, 0.3]]);
  const notAFilm = join(folder, "notes.mp4");
  writeFileSync(notAFilm, "Liste des plans : entrée, échange des vœux, sortie.\n");
  return { folder, ceremony, speech, notAFilm };
}

const rows = () => page.locator("main table tbody tr");

/** The cells of every row of the table, as shown. */
async function tableRows() {
  return rows().evaluateAll((all) => all.map((row) => Array.from(row.querySelectorAll("td")).slice(0, 6).map((cell) => cell.innerText)));
}

const field = (name) => page.getByLabel(name, { exact: true });

async function chooseFormVideo(path) {
  await field("Vidéo").selectOption(path);
}

async function detect() {
  await page.getByRole("button", { name: "Détecter les temps forts" }).click();
}

before(async () => {
  films = makeFilms();
  studio = await startStudio("demo-reel", { viewport: WINDOW_SIZES[0] });
  host = studio.host;
  ({ page, problems } = await newWatchedPage(studio.session));
});

after(async () => {
  await studio?.close();
});

test("the films are chosen in the file dialog", async () => {
  await page.goto(host.pageUrl());
  await page.getByRole("navigation", { name: "Navigation principale" }).getByRole("link", { name: TOOL }).click();
  await page.getByRole("heading", { level: 1, name: TOOL }).waitFor(LONG);
  await page.getByText("aucune vidéo", { exact: true }).waitFor();
  assert.equal(await page.getByRole("button", { name: "Détecter les temps forts" }).count(), 0);

  await host.answerNextDialog([films.ceremony, films.speech, films.notAFilm]);
  await page.getByRole("button", { name: "Choisir des vidéos…" }).click();
  await page.getByText("3 vidéo(s)", { exact: true }).waitFor();
  const dialog = (await host.dialogsOpened()).at(-1);
  assert.equal(dialog.title, "Choisir des vidéos");
  assert.equal(dialog.multiple, true);
  assert.deepEqual(dialog.filters, [{ name: "Vidéos", extensions: ["mp4", "mov", "mts", "m4v", "avi"] }]);
  // The form takes the first film; the choice shows the films by name.
  assert.equal(await field("Vidéo").inputValue(), films.ceremony);
  assert.deepEqual(await field("Vidéo").locator("option").allInnerTexts(), ["ceremonie.mp4", "discours.mp4", "notes.mp4"]);
});

test("a passage is typed by hand, its score kept within 1 to 5", async () => {
  const mark = page.getByRole("button", { name: "Marquer ce passage" });
  assert.equal(await mark.isDisabled(), true);
  await field("Début (mm:ss)").fill("0:30");
  await field("Type").selectOption("Danse");
  await field("Score (1-5)").fill("9");
  await field("Note de montage").fill('Rires, "bis" du témoin');
  await mark.click();
  await page.getByText("1 passage(s)", { exact: true }).waitFor();
  assert.deepEqual(await tableRows(), [["ceremonie.mp4", "0:30", "—", "Danse", "★★★★★", 'Rires, "bis" du témoin']]);
  // The form is ready for the next passage: the film, the kind and the score stay.
  assert.equal(await field("Début (mm:ss)").inputValue(), "");
  assert.equal(await field("Note de montage").inputValue(), "");
  assert.equal(await field("Type").inputValue(), "Danse");
  assert.equal(await field("Score (1-5)").inputValue(), "5");
});

test("the loud moments of a film's sound become passages to confirm", async () => {
  await detect();
  await waitForToast(page, "2 temps fort(s) détecté(s)", "Ajoutés aux marqueurs — à confirmer.");
  await page.getByText("3 passage(s)", { exact: true }).waitFor();
  const [typed, first, second] = await tableRows();
  assert.equal(typed[1], "0:30");
  // The loud seconds start at 4 s and 12 s: the windows of half a second that hold them.
  assert.match(first[1], /^0:0[45]$/);
  assert.match(second[1], /^0:1[23]$/);
  for (const row of [first, second]) {
    assert.equal(row[0], "ceremonie.mp4");
    assert.equal(row[3], "Temps fort (audio)");
    assert.equal(row[5], "Suggéré automatiquement — à confirmer");
  }
  assert.equal(first[4], "★★★★★");
  assert.equal(second[4], "★★★★");

  await chooseFormVideo(films.speech);
  await detect();
  await waitForToast(page, "Aucun temps fort détecté", "Le signal audio est trop uniforme.");

  await chooseFormVideo(films.notAFilm);
  await detect();
  await waitForToast(page, "Analyse audio impossible", "Format vidéo/audio non reconnu (essayez un MP4/MOV avec audio AAC).");
  await page.getByRole("button", { name: "Détecter les temps forts" }).waitFor();
  assert.equal(await rows().count(), 3);
});

test("a passage is removed and the list is exported as CSV, never over an earlier export", async () => {
  await page.getByRole("button", { name: "Retirer le passage 3" }).click();
  await page.getByText("2 passage(s)", { exact: true }).waitFor();
  const [, suggested] = await tableRows();

  const destination = join(temporaryFolder("zv-demo-export-"), "montage");
  const expected =
    CSV_HEADER +
    'ceremonie.mp4,0:30,,Danse,"Rires, ""bis"" du témoin",5\n' +
    `ceremonie.mp4,${suggested[1]},${suggested[2]},Temps fort (audio),Suggéré automatiquement — à confirmer,5\n`;
  for (const name of ["demo_video_marqueurs.csv", "demo_video_marqueurs_1.csv"]) {
    await host.answerNextDialog(destination);
    await page.getByRole("button", { name: "Exporter le CSV…" }).click();
    await waitForToast(page, "CSV exporté", join(destination, name));
    assert.equal(readFileSync(join(destination, name), "utf8"), expected);
  }
  assert.deepEqual(readdirSync(destination).sort(), ["demo_video_marqueurs.csv", "demo_video_marqueurs_1.csv"]);
  assert.equal((await host.dialogsOpened()).at(-1).title, "Dossier d'export du CSV");
  // The films themselves are only read.
  assert.deepEqual(readdirSync(films.folder).sort(), ["ceremonie.mp4", "discours.mp4", "notes.mp4"]);

  for (const size of WINDOW_SIZES) {
    await page.setViewportSize(size);
    await assertOneLeftEdge(page);
  }
  await page.setViewportSize(WINDOW_SIZES[0]);
  // The pictures show the page itself, not the toasts of the exports.
  await waitFor(async () => (await toasts(page).locator("div").count()) === 0, "the toasts to go");
  await screenshotBothThemes(page, "demo-reel");
});

test("the operations are listed with their outcome", async () => {
  const operations = await host.invoke("list_managed_operations", { limit: 100 });
  assert.deepEqual(
    operations.map(({ command, status }) => ({ command, status })).reverse(),
    [
      { command: "detect_video_highlights", status: "done" },
      { command: "detect_video_highlights", status: "done" },
      { command: "detect_video_highlights", status: "error" },
      { command: "export_video_markers", status: "done" },
      { command: "export_video_markers", status: "done" },
    ],
  );
  assert.deepEqual(problems, []);
});
